/*
 * Drives the file browser through the player's loop with simulated buttons, then checks the shared
 * `state` and the drawn screen. Tests of cursor movement replace the lists with made-up names,
 * while tests of playing and entering directories use real files in the test's directory. Order
 * matters: real files must exist before start_loop, which lists them, and made-up lists must be
 * set after it. A press or a held button takes effect in the next pass, so the checks come after
 * pass().
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/browser.h"
#include "playback/engine/music.h"
#include "screen/skin.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"
#include "tests/unprivileged.h"

// Both lists share one selection. While dir_cursor is below dir_count a directory is selected;
// when it equals dir_count the selection is in the file part, at file_cursor.
class Browser : public PlayerTest {
protected:
    // Lists of the given sizes, with the cursor at (dir_cursor, file_cursor).
    void set_lists(int dirs, int files, int dir_cursor, int file_cursor) {
        // Both counts go back to zero first, so a case does not see entries of the one before. The
        // names have no files behind them, which is enough for moving the cursor but not for
        // playing.
        state.dir_count = 0;
        state.music_count = 0;
        char name[32];
        for (int i = 0; i < dirs; ++i) {
            // Entry 0 stands for the parent directory, as in a real listing, so three directories
            // are "..", "dir01" and "dir02".
            snprintf(name, sizeof name, i == 0 ? ".." : "dir%02d", i);
            ASSERT_TRUE(state.dir_names.append(state.dir_count, name));
        }
        for (int i = 0; i < files; ++i) {
            snprintf(name, sizeof name, "song%02d.wav", i);
            ASSERT_TRUE(state.music_files.append(state.music_count, name));
        }
        state.dir_cursor = dir_cursor;
        state.file_cursor = file_cursor;
    }

    // Two playable tracks in the working directory, the loop started, the cursor on the first.
    void start_with_two_tracks() {
        // The copies come before start_loop so that its listing finds them; the count checked
        // below confirms it.
        copy_fixture("loop_three_seconds.wav", "a.wav");
        copy_fixture("loop_three_seconds.wav", "b.wav");
        start_loop();
        ASSERT_EQ(state.music_count, 2);
        // This puts the selection in the file part, where B, L and R act on tracks.
        state.dir_cursor = state.dir_count;
        state.file_cursor = 0;
    }

    // One press handled by one pass, so that the effect can be checked right after.
    void press_and_pass(int button) {
        press(button);
        pass();
    }

    std::string working_dir() const {
        char buf[4096];
        return getcwd(buf, sizeof buf) ? buf : "";
    }
};

TEST_F(Browser, ListMovementRules) {
    // A row gives the sizes of both lists, the cursors before, the button and the cursors wanted.
    // For example 3, 5, 2, 0 with DOWN starts on the last of three directories and wants 3, 0:
    // dir_cursor reaches the count, so the first file is selected.
    struct Case {
        const char* what;
        int dirs, files, dir_cursor, file_cursor, button;
        int want_dir, want_file;
    } cases[] = {
        {"UP on the first directory with files: last file", 3, 5, 0, 0, BUTTON_UP, 3, 4},
        {"UP on the first directory without files: last directory", 3, 0, 0, 0, BUTTON_UP, 2, 0},
        {"UP on a directory", 3, 5, 2, 0, BUTTON_UP, 1, 0},
        {"UP on the first file: last directory", 3, 5, 3, 0, BUTTON_UP, 2, 0},
        {"UP on a file", 3, 5, 3, 3, BUTTON_UP, 3, 2},
        {"UP with no directories and no files", 0, 0, 0, 0, BUTTON_UP, 0, 0},
        {"UP on the first file with no directories", 0, 5, 0, 0, BUTTON_UP, 0, 0},
        {"DOWN on a directory", 3, 5, 1, 0, BUTTON_DOWN, 2, 0},
        {"DOWN on the last directory without files: top", 3, 0, 2, 0, BUTTON_DOWN, 0, 0},
        {"DOWN on the last directory: first file", 3, 5, 2, 0, BUTTON_DOWN, 3, 0},
        {"DOWN on the last file: top", 3, 5, 3, 4, BUTTON_DOWN, 0, 0},
        {"DOWN on a file", 3, 5, 3, 2, BUTTON_DOWN, 3, 3},
        {"DOWN in an empty file part: top", 3, 0, 3, 0, BUTTON_DOWN, 0, 0},
        {"LEFT from the sixth directory: entry 1", 8, 5, 5, 0, BUTTON_LEFT, 1, 0},
        {"LEFT from directory 15: ten up", 20, 5, 15, 0, BUTTON_LEFT, 5, 0},
        {"LEFT from the parent, few directories", 3, 5, 0, 2, BUTTON_LEFT, 1, 4},
        {"LEFT from the parent, many directories", 15, 5, 0, 0, BUTTON_LEFT, 6, 4},
        {"LEFT from the only directory into the files", 1, 5, 0, 0, BUTTON_LEFT, 1, 4},
        {"LEFT from the parent without files", 3, 0, 0, 0, BUTTON_LEFT, 1, 0},
        {"LEFT on the first file: last directory", 3, 5, 3, 0, BUTTON_LEFT, 2, 0},
        {"LEFT on file 15: ten up", 3, 30, 3, 15, BUTTON_LEFT, 3, 5},
        {"LEFT on file 7: first file", 3, 30, 3, 7, BUTTON_LEFT, 3, 0},
        {"RIGHT near the last directory: into the files", 3, 25, 1, 0, BUTTON_RIGHT, 3, 10},
        {"RIGHT with many directories below: only the files move", 20, 25, 2, 0, BUTTON_RIGHT, 2, 10},
        {"RIGHT near the last file: last file", 3, 25, 3, 20, BUTTON_RIGHT, 3, 24},
        {"RIGHT on a file: ten down", 3, 25, 3, 5, BUTTON_RIGHT, 3, 15},
        {"RIGHT in an empty file part: top", 3, 0, 3, 0, BUTTON_RIGHT, 0, 0},
        {"RIGHT on a directory without files", 3, 0, 1, 0, BUTTON_RIGHT, 3, 0},
    };
    start_loop();
    // One loop serves all rows, since set_lists replaces everything a row depends on. The checks
    // do not stop the test, so one run reports all failing rows by name.
    for (const Case& c : cases) {
        set_lists(c.dirs, c.files, c.dir_cursor, c.file_cursor);
        press_and_pass(c.button);
        EXPECT_EQ(state.dir_cursor, c.want_dir) << c.what;
        EXPECT_EQ(state.file_cursor, c.want_file) << c.what;
    }
}

TEST_F(Browser, MovedCursorIsTheFirstLineDrawn) {
    start_loop();
    // Five files with the cursor on the fourth, so DOWN lands on the last. Drawn from the new
    // cursor, the list has a single line; drawn from the old one, it would have a second line in
    // the area that must be plain background.
    set_lists(3, 5, 3, 3);
    press_and_pass(BUTTON_DOWN);
    EXPECT_EQ(state.file_cursor, 4);
    // The selection (red, first line) and nothing after the last file.
    EXPECT_TRUE(shows_background(0, 36, 320, 130));
    EXPECT_NE(changed_pixels(4, 18, 100, 14), 0);
}

TEST_F(Browser, HoldScrollAcceleratesAfterEightAndSixteenPasses) {
    start_loop();
    set_lists(3, 100, 3, 0);
    // The button stays down over the passes that follow, unlike press, so each pass scrolls again.
    hold(RAW_DOWN);
    std::vector<int> seen;
    for (int i = 0; i < 21; ++i) {
        pass();
        seen.push_back(state.file_cursor);
    }
    // Nine steps of one reach 9, eight steps of two reach 25 and four steps of three reach 37.
    std::vector<int> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 13, 15, 17, 19, 21, 23, 25, 28, 31, 34, 37};
    EXPECT_EQ(seen, want);
    // The 21 passes leave the count at 20, not 21.
    EXPECT_EQ(state.down_hold, 20);

    // Letting go must clear the count, or the next hold would start at full speed. The cursor
    // stays where the scroll left it.
    release_all();
    pass();
    EXPECT_EQ(state.down_hold, 0);
    EXPECT_EQ(state.file_cursor, 37);

    // The other direction has its own count and starts slowly again: one step, from 37 to 36.
    hold(RAW_UP);
    pass();
    EXPECT_EQ(state.file_cursor, 36);
    EXPECT_EQ(state.up_hold, 1);
}

TEST_F(Browser, HoldScrollEdges) {
    // The first two rows start with a count of 17, where a pass already moves several lines, close
    // enough to the end that a full step would leave the list. On a directory the directions
    // differ on purpose of the rows: DOWN changes nothing, while UP still moves file_cursor from 2
    // to 1.
    struct Case {
        const char* what;
        int dirs, files, dir_cursor, file_cursor, up_hold, down_hold;
        uint32_t word;
        int want_dir, want_file;
    } cases[] = {
        {"DOWN stops on the last file", 3, 5, 3, 3, 0, 17, RAW_DOWN, 3, 4},
        {"UP stops on the first file", 3, 5, 3, 1, 17, 0, RAW_UP, 3, 0},
        {"DOWN on a directory does nothing", 3, 5, 1, 2, 0, 0, RAW_DOWN, 1, 2},
        {"UP on a directory scrolls the files", 3, 5, 1, 2, 0, 0, RAW_UP, 1, 1},
        {"UP without files: top", 3, 0, 2, 0, 0, 0, RAW_UP, 0, 0},
        {"DOWN in an empty file part: top", 3, 0, 3, 0, 0, 0, RAW_DOWN, 0, 0},
    };
    start_loop();
    for (const Case& c : cases) {
        set_lists(c.dirs, c.files, c.dir_cursor, c.file_cursor);
        // Setting the counts by hand lets a single pass stand for a long hold, and clears what the
        // previous row left behind.
        state.up_hold = c.up_hold;
        state.down_hold = c.down_hold;
        hold(c.word);
        pass();
        EXPECT_EQ(state.dir_cursor, c.want_dir) << c.what;
        EXPECT_EQ(state.file_cursor, c.want_file) << c.what;
    }
}

TEST_F(Browser, HoldScrollOnlyOnTheMainScreen) {
    start_loop();
    set_lists(3, 20, 3, 5);
    // The mode is changed after the lists are set, so the file cursor has room to move both ways
    // and would show a scroll. The counts must stay at zero too, or a later scroll would begin
    // accelerated.
    state.screen_mode = MODE_PLAYER_OPTIONS;
    hold(RAW_DOWN | RAW_UP);
    pass(3);
    EXPECT_EQ(state.file_cursor, 5);
    EXPECT_EQ(state.up_hold, 0);
    EXPECT_EQ(state.down_hold, 0);
}

TEST_F(Browser, BEntersTheDirectoryUnderTheCursor) {
    make_dir("sub");
    make_dir("sub/inner");
    write_file("sub/x.wav", "");
    write_file("sub/y.mp3", "");
    start_loop();
    // The entry is looked up by name, so the test does not depend on its place in the listing.
    int sub = -1;
    for (int i = 0; i < state.dir_count; ++i)
        if (strcmp(state.dir_names.at(i), "sub") == 0) sub = i;
    ASSERT_GE(sub, 0);
    state.dir_cursor = sub;
    // Set by hand so that the check below can tell whether entering a directory clears it.
    state.playlist_loaded = 1;

    press_and_pass(BUTTON_B);
    EXPECT_EQ(working_dir(), dir + "/sub");
    // The two empty files are listed although they hold no sound. The two directories are the
    // parent and "inner".
    EXPECT_EQ(state.music_count, 2);
    EXPECT_EQ(state.dir_count, 2);
    EXPECT_EQ(state.dir_cursor, 0);
    EXPECT_EQ(state.skip_reseed, 1);
    EXPECT_EQ(state.leave_playlist, 1) << "the next B on a file leaves the playlist";
    EXPECT_EQ(state.playlist_loaded, 1) << "entering a directory keeps the playlist header";
    EXPECT_TRUE(shows_sprite(sprite::icon_up, 4, 20));
    EXPECT_TRUE(shows_sprite(sprite::icon_folder, 4, 35)) << "the new list is drawn";
    // "x" is what track_path holds before any track starts, as other tests here expect too; it is
    // not the file x.wav.
    EXPECT_STREQ(state.track_path, "x") << "entering a directory starts nothing";
}

TEST_F(Browser, BPlaysTheSelectedFile) {
    start_with_two_tracks();
    // Moved away from the first file, so that playing entry 0 regardless of the cursor would fail.
    state.file_cursor = 1;
    press_and_pass(BUTTON_B);
    EXPECT_STREQ(state.track_path, "b.wav");
    EXPECT_TRUE(music_playing());
    EXPECT_EQ(state.playing, 1);
    EXPECT_EQ(state.clock_stopped, 0);
}

TEST_F(Browser, BWhilePausedResumesThePausedTrackEvenOnAnotherFile) {
    start_with_two_tracks();
    press_and_pass(BUTTON_B);
    ASSERT_STREQ(state.track_path, "a.wav");
    // X pauses: playing drops to 0 while the track stays loaded. The cursor then moves to b.wav,
    // so resuming a.wav and starting the selected file can be told apart.
    press_and_pass(BUTTON_X);
    ASSERT_EQ(state.playing, 0);
    ASSERT_TRUE(music_paused());
    press_and_pass(BUTTON_DOWN);
    ASSERT_EQ(state.file_cursor, 1);

    press_and_pass(BUTTON_B);
    EXPECT_STREQ(state.track_path, "a.wav");
    EXPECT_EQ(state.playing, 1);
    EXPECT_FALSE(music_paused());
    EXPECT_EQ(state.clock_stopped, 0);
    EXPECT_TRUE(shows_sprite(sprite::icon_play, 3, 193));
}

TEST_F(Browser, FileButtonsDoNothingWithAnEmptyList) {
    // Slot 0 keeps a stale name of a real file; with the count at 0 it must not be played.
    copy_fixture("loop_one_second.wav", "stale.wav");
    start_loop();
    state.music_count = 0;
    state.dir_cursor = state.dir_count;
    // L and R wrap at the ends of the list, which has no meaning with no entries; B would read the
    // entry at the cursor. The three must leave the track, the music and the cursor alone.
    for (int button : {BUTTON_B, BUTTON_L, BUTTON_R}) {
        press_and_pass(button);
        EXPECT_STREQ(state.track_path, "x") << button;
        EXPECT_EQ(state.music, nullptr) << button;
        EXPECT_EQ(state.file_cursor, 0) << button;
    }
}

TEST_F(Browser, LAndRStepOnlyInTheFilePart) {
    start_with_two_tracks();
    state.dir_cursor = 0;
    press_and_pass(BUTTON_R);
    press_and_pass(BUTTON_L);
    EXPECT_EQ(state.file_cursor, 0);
    // R followed by L would bring the cursor back to 0 even if both had stepped. The unchanged
    // track_path shows that neither did.
    EXPECT_STREQ(state.track_path, "x");

    state.dir_cursor = state.dir_count;
    press_and_pass(BUTTON_R);
    EXPECT_EQ(state.file_cursor, 1);
    EXPECT_STREQ(state.track_path, "b.wav");
    press_and_pass(BUTTON_R);
    EXPECT_EQ(state.file_cursor, 0) << "R on the last entry wraps to the first";
    press_and_pass(BUTTON_L);
    EXPECT_EQ(state.file_cursor, 1) << "L on the first entry wraps to the last";
    EXPECT_STREQ(state.track_path, "b.wav");
}

TEST_F(Browser, AStopsAndXIsRefusedWhileStopped) {
    start_with_two_tracks();
    press_and_pass(BUTTON_B);
    press_and_pass(BUTTON_A);
    EXPECT_EQ(state.stopped, 1);
    EXPECT_EQ(state.clock_stopped, 1);
    // Stopping leaves playing at 1; it is pausing that clears it. Code that asks whether a track
    // is heard must therefore look at stopped as well.
    EXPECT_EQ(state.playing, 1);
    EXPECT_TRUE(shows_sprite(sprite::icon_stop, 3, 193));

    // Had X been accepted, playing would have become 0 and the stop icon would have gone.
    press_and_pass(BUTTON_X);
    EXPECT_EQ(state.playing, 1);
    EXPECT_TRUE(shows_sprite(sprite::icon_stop, 3, 193));
}

TEST_F(Browser, YAndStartToggleShuffleAndRepeatWithTheirLamps) {
    start_with_two_tracks();
    press_and_pass(BUTTON_START);
    EXPECT_EQ(state.repeat_track, 1);
    EXPECT_TRUE(shows_sprite(sprite::repeat_lamp, 172, 214));
    // The second press must also wipe the lamp from the screen, not just clear the flag.
    press_and_pass(BUTTON_START);
    EXPECT_EQ(state.repeat_track, 0);
    EXPECT_TRUE(shows_background(172, 214, 5, 5));

    press_and_pass(BUTTON_Y);
    EXPECT_EQ(state.shuffle, 1);
    EXPECT_TRUE(shows_sprite(sprite::shuffle_lamp, 65, 221));
}

TEST_F(Browser, SelectOpensTheOptionsMenuAndIsHandledOnce) {
    start_loop();
    press_and_pass(BUTTON_SELECT);
    // Had the OPTIONS handler seen the same press, its SELECT would have closed the menu again.
    EXPECT_EQ(state.screen_mode, MODE_OPTIONS);
    EXPECT_GT(changed_pixels(201, 53, 119, 119), 0) << "the menu is drawn";
}

// A directory that cannot be entered, gone since it was listed or closed to the user, says
// REFUSED where "...SAVED..." goes; the player stays where it is, lists it again and works on.
// No rights at all, so that it is closed to its owner too (the tests may run as any user); root
// enters every directory, so the child gives that right up first.
TEST_F(Browser, ADirectoryThatCannotBeEnteredSaysSo) {
    struct Case {
        const char* what;
        bool listed_after;  // the directory is still in the list
        // Called in the child once the directory has been listed, so that the list still names it
        // when B is pressed.
        std::function<bool()> arrange;
    };
    const Case cases[] = {
        {"removed meanwhile", false, [this] { return rmdir(path("there").c_str()) == 0; }},
        {"closed to the user", true, [this] { return chmod(path("there").c_str(), 0) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_dir("there");
        copy_fixture("loop_three_seconds.wav", "a.wav");
        // Open to everyone, so that the child can still list and use the test's directory after it
        // has given up root.
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        // Rights given up cannot be taken back, so this runs in a child process. It reports
        // findings as text, and an empty text means that everything held.
        const std::string report = report_of_child([&]() -> std::string {
            start_loop();
            if (state.dir_count != 2 || strcmp(state.dir_names.at(1), "there") != 0) return "not listed";
            if (!c.arrange()) return "cannot arrange";
            // Comes after arrange, because changing the mode of a directory takes its owner or
            // root, and the child may be neither afterwards.
            if (!drop_root_rights()) return "cannot give up root's rights";
            state.dir_cursor = 1;
            press_and_pass(BUTTON_B);
            // Findings are collected rather than returned at the first one, so a failure shows
            // everything that went wrong.
            std::string r;
            if (working_dir() != dir) r += " entered;";
            if (count_colour(265, 104, 55, 14, RED) == 0) r += " no REFUSED;";
            // The removed directory must be missing from the new list, leaving just the parent;
            // the closed one must still be there. The count is tested first, so entry 1 is read
            // only when it exists.
            bool listed = state.dir_count == 2 && strcmp(state.dir_names.at(1), "there") == 0;
            if (listed != c.listed_after) r += " list not made again;";
            if (state.music_count != 1 || music_playing()) r += " the song list changed or a track started;";
            // The list works on: the next line, then the song plays, and the notice is gone.
            press_and_pass(BUTTON_DOWN);
            if (count_colour(265, 104, 55, 14, RED) != 0) r += " REFUSED stays;";
            state.dir_cursor = state.dir_count;
            press_and_pass(BUTTON_B);
            if (!music_playing()) r += " the song does not play;";
            return r;
        });
        EXPECT_EQ(report, "");
        // Gives the next case a fresh directory and state, as the name "there" is used again. The
        // SetUp after the last case pairs with the TearDown that the test framework runs itself.
        TearDown();
        SetUp();
    }
}
