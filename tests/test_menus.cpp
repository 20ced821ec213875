/*
 * Drives the player's menus with button presses and checks the state, the files on disk and the
 * drawn pixels. Files that have to be listed are put in place before the loop starts; then SELECT
 * opens the options from the browser, further buttons pick a screen, and SELECT leads back. The
 * fixture's helpers bundle longer paths, such as playing a track and opening the delete question,
 * or loading a playlist. Everything works on one global state and one working directory, so tests
 * whose table rows change these for good rebuild both with next_case().
 */
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/menus.h"
#include "device/registers.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "screen/main_screen.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"

namespace {
// lstat() looks at the entry itself, so a link counts as present even when its target is missing.
bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// Three entries of 8 s, the length of the tone that start_with() copies in, with CR LF line ends.
constexpr const char* PLAYLIST = "#EXTM3U\r\n#EXTINF:8,A\r\na.ogg\r\n#EXTINF:8,B\r\nb.ogg\r\n#EXTINF:8,C\r\nc.ogg\r\n";
}  // namespace

class Menus : public PlayerTest {
protected:
    // Tracks of 8 s in the working directory and the loop started; with `into_files` the
    // cursor is moved onto the first track.
    void start_with(const std::vector<std::string>& tracks, bool into_files = true) {
        // The files have to be there before start_loop(), which builds the lists that the cursors
        // index.
        for (const std::string& t : tracks) copy_fixture("tone_eight_seconds.ogg", t);
        start_loop();
        if (into_files) {
            // A dir_cursor equal to dir_count is past the last directory; file_cursor then names
            // the selected entry.
            state.dir_cursor = state.dir_count;
            state.file_cursor = 0;
        }
    }

    // A clean player and working directory for the next case of a table.
    void next_case() {
        // The framework calls TearDown() once more after the test, so this ends with SetUp() to
        // leave a player for it to take down.
        TearDown();
        SetUp();
    }

    void tap(int button) {
        // One press and one pass of the loop, so that a button's effects can be checked right
        // after the tap.
        press(button);
        pass();
    }

    template <int N>
    int index_of(const PathTable<N>& table, int count, const char* name) {
        // The scan stops at count rather than N, because slots beyond the count may still hold
        // names from an earlier list. A missing name is recorded as a failure and gives index 0,
        // so the test runs on.
        for (int i = 0; i < count; ++i)
            if (strcmp(table.at(i), name) == 0) return i;
        ADD_FAILURE() << name << " not listed";
        return 0;
    }

    // A copy of the built-in sheet whose background is magenta.
    void write_magenta_skin(const char* name) {
        // Needs a sheet in state.skin, so tests that write a skin before the loop starts call
        // load_builtin_skin() first. Only the 320 by 240 background is painted over; the sprites
        // elsewhere on the sheet stay as they are.
        SDL_Surface* copy = SDL_ConvertSurface(state.skin, state.skin->format, SDL_SWSURFACE);
        ASSERT_NE(copy, nullptr);
        SDL_Rect background{0, 0, 320, 240};
        SDL_FillRect(copy, &background, SDL_MapRGB(copy->format, 200, 0, 200));
        ASSERT_EQ(SDL_SaveBMP(copy, path(name).c_str()), 0);
        SDL_FreeSurface(copy);
    }

    // The screen has 76800 pixels. The tests ask for more than 20000, which leaves room for the
    // text and menus drawn over the background.
    int magenta_pixels() { return count_colour(0, 0, 320, 240, Rgb{200, 0, 200}); }

    // Plays the track at `index` and opens the delete question over it.
    void play_and_ask(int index) {
        // B plays the entry, SELECT opens the options and START asks. The cursor must already be
        // among the files, as start_with() leaves it by default.
        state.file_cursor = index;
        tap(BUTTON_B);
        ASSERT_TRUE(music_playing());
        tap(BUTTON_SELECT);
        tap(BUTTON_START);
        ASSERT_EQ(state.screen_mode, MODE_CONFIRM_DELETE);
    }

    // The delete (or remove) question on entry `i` of the file list, answered with Y.
    void delete_entry(int i) {
        state.dir_cursor = state.dir_count;
        state.file_cursor = i;
        // With a playlist loaded, the same three buttons take the entry out of the playlist and
        // leave the song on disk.
        for (int b : {BUTTON_SELECT, BUTTON_START, BUTTON_Y}) tap(b);
    }

    void load_playlist_from_browser() {
        // Written before start_with() so that the playlist is listed. SELECT and the first B open
        // the playlist browser; the second B loads the entry under picker_cursor.
        write_file("mix.m3u", PLAYLIST);
        start_with({"a.ogg", "b.ogg", "c.ogg"});
        state.picker_cursor = 0;
        tap(BUTTON_SELECT);
        tap(BUTTON_B);
        tap(BUTTON_B);
        ASSERT_EQ(state.playlist_loaded, 1);
        ASSERT_EQ(state.music_count, 3);
        state.dir_cursor = state.dir_count;
    }
};

TEST_F(Menus, OptionsButtonsOpenTheirScreens) {
    write_file("one.m3u", PLAYLIST);
    write_file("two.m3u", PLAYLIST);
    start_with({"a.ogg"});
    // The function in also holds what is particular to one button. It runs while that button's
    // screen is still open, before SELECT closes it for the common checks.
    struct Case {
        int button;
        int mode;
        std::function<void()> also;
    };
    const Case cases[] = {
        {BUTTON_B, MODE_PICKER,
         [] {
             EXPECT_EQ(state.playlist_browser_open, 1);
             EXPECT_EQ(state.picker_count, 2);
         }},
        {BUTTON_A, MODE_PLAYER_OPTIONS, [] {}},
        {BUTTON_Y, MODE_SEARCH_ENTRY, [] { EXPECT_EQ(state.keyboard_shown, 1); }},
        {BUTTON_START, MODE_CONFIRM_DELETE, [] {}},
        {BUTTON_LEFT, MODE_OPTIONS, [] { EXPECT_EQ(state.file_cursor, 0); }},
        {BUTTON_RIGHT, MODE_OPTIONS, [] { EXPECT_EQ(state.file_cursor, 0); }},
        {BUTTON_L, MODE_OPTIONS, [] { EXPECT_EQ(state.unlock_step, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        tap(BUTTON_SELECT);
        ASSERT_EQ(state.screen_mode, MODE_OPTIONS);
        tap(c.button);
        EXPECT_EQ(state.screen_mode, c.mode);
        c.also();
        tap(BUTTON_SELECT);
        EXPECT_EQ(state.screen_mode, MODE_BROWSER);
        EXPECT_EQ(state.playlist_browser_open, 0);
        EXPECT_TRUE(shows_background(201, 53, 119, 119)) << "menu left on screen";
        // The L row leaves unlock_step at 1; clearing it keeps one row from affecting another.
        state.unlock_step = 0;
    }
}

TEST_F(Menus, UpAndDownMoveTheListBehindTheMenus) {
    start_with({"a.ogg", "b.ogg", "c.ogg"});
    // -1 stands for no further button and tests the options menu itself; BUTTON_A goes on to the
    // player options.
    for (int mode_button : {-1, static_cast<int>(BUTTON_A)}) {
        tap(BUTTON_SELECT);
        if (mode_button >= 0) tap(mode_button);
        const int mode = state.screen_mode;
        tap(BUTTON_DOWN);
        EXPECT_EQ(state.file_cursor, 1);
        tap(BUTTON_UP);
        EXPECT_EQ(state.file_cursor, 0);
        EXPECT_EQ(state.screen_mode, mode);
        tap(BUTTON_SELECT);
    }
}

TEST_F(Menus, ExitInOptionsEndsTheProgram) {
    // The threadsafe style starts the test program anew in the child instead of going on from a
    // bare fork, which would copy only the calling thread and not SDL's audio thread. The lines
    // before EXPECT_EXIT therefore run again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    start_with({"a.ogg"});
    tap(BUTTON_SELECT);
    EXPECT_EXIT(tap(BUTTON_X), ::testing::ExitedWithCode(0), "");
}

TEST_F(Menus, PlayerOptionsCycleAndWrap) {
    start_with({"a.ogg"});
    tap(BUTTON_SELECT);
    tap(BUTTON_A);
    ASSERT_EQ(state.screen_mode, MODE_PLAYER_OPTIONS);

    // CPU SPEED: six presses come back to "140Mhz"; "130Mhz" sets 120 MHz.
    const int clocks[] = {140, 120, 115, 100, 150, 140};
    // volatile makes each call read the register again instead of reusing an earlier value.
    auto pll = [] { return *reinterpret_cast<volatile uint16_t*>(register_window() + REG_PLL); };
    // The speed starts at 0, so the second press gives speed 2 and 120 MHz, and the sixth wraps to
    // (5 + 1) % 6 = 0. Speeds 0 and 1 both run at 140 MHz.
    for (int i = 0; i < 6; ++i) {
        tap(BUTTON_A);
        EXPECT_EQ(state.cpu_speed, (i + 1) % 6);
        EXPECT_EQ(pll(), pll_value(clocks[i])) << "after press " << i + 1;
    }
    // The loop compares against pll_value(), so an error inside that helper would go unnoticed
    // there. This literal pins the register value for 140 MHz.
    EXPECT_EQ(pll(), 0x3004);

    for (int expected : {1, 2, 0}) {
        tap(BUTTON_Y);
        EXPECT_EQ(state.screen_view, expected);
    }
    // REPLAYGAIN: OFF, TRACK, ALBUM and back.
    for (int expected : {1, 2, 0}) {
        tap(BUTTON_START);
        EXPECT_EQ(state.replay_gain, expected);
    }
    EXPECT_EQ(state.screen_mode, MODE_PLAYER_OPTIONS);

    // SCREEN SETUP: choosing AUTO OFF or AUTO OFF+LOCKUP starts the idle count again.
    struct Step {
        int from, to, idle_after;
    };
    // The handler is called directly, without a pass of the loop, so that nothing else can touch
    // idle_count. 123 is merely a value other than 0: it is cleared on reaching setup 1 or 2 and
    // kept on reaching 3 or 0.
    for (const Step s : {Step{0, 1, 0}, Step{1, 2, 0}, Step{2, 3, 123}, Step{3, 0, 123}}) {
        state.screen_setup = s.from;
        state.idle_count = 123;
        handle_player_options_button(BUTTON_B);
        EXPECT_EQ(state.screen_setup, s.to);
        EXPECT_EQ(state.idle_count, s.idle_after) << "from " << s.from;
    }
}

TEST_F(Menus, PickerCursorBeyondTheOpenedListStartsAtTheTop) {
    for (const char* p : {"p1.m3u", "p2.m3u", "p3.m3u"}) write_file(p, PLAYLIST);
    start_with({"a.ogg"});
    struct Case {
        int cursor, expected;
    };
    for (const Case c : {Case{5, 0}, Case{3, 0}, Case{2, 2}}) {
        state.picker_cursor = c.cursor;
        tap(BUTTON_SELECT);
        tap(BUTTON_B);
        EXPECT_EQ(state.picker_cursor, c.expected) << c.cursor;
        tap(BUTTON_SELECT);
    }
    // The skin browser, with no skins at all.
    state.picker_cursor = 2;
    // SELECT, A and X lead through the options and player options to the skin browser. It shares
    // picker_cursor with the playlist browser, so a line left over from one list may not exist in
    // the other.
    tap(BUTTON_SELECT);
    tap(BUTTON_A);
    tap(BUTTON_X);
    EXPECT_EQ(state.skin_browser_open, 1);
    EXPECT_EQ(state.picker_count, 0);
    EXPECT_EQ(state.picker_cursor, 0);
}

TEST_F(Menus, PickerLinesWrapAroundTheList) {
    for (const char* p : {"p1.m3u", "p2.m3u", "p3.m3u"}) write_file(p, PLAYLIST);
    start_with({"a.ogg"});
    state.picker_cursor = 0;
    tap(BUTTON_SELECT);
    tap(BUTTON_B);
    // Each pair is a button and the line it must reach from where the previous pair ended: up from
    // 0 wraps to 2, down from 2 wraps to 0.
    const std::pair<int, int> moves[] = {{BUTTON_UP, 2}, {BUTTON_DOWN, 0}, {BUTTON_DOWN, 1}, {BUTTON_UP, 0}};
    for (const auto& m : moves) {
        tap(m.first);
        EXPECT_EQ(state.picker_cursor, m.second);
    }
    // These buttons do nothing here. SELECT, A and B are left out because they close the browser,
    // open the name keyboard and load a playlist.
    for (int b : {BUTTON_LEFT, BUTTON_RIGHT, BUTTON_X, BUTTON_Y, BUTTON_START, BUTTON_L, BUTTON_R}) tap(b);
    EXPECT_EQ(state.screen_mode, MODE_PICKER);
    EXPECT_EQ(state.picker_cursor, 0);
}

TEST_F(Menus, EmptyPickerLinesStayAtZero) {
    start_with({"a.ogg"});
    tap(BUTTON_SELECT);
    tap(BUTTON_B);
    // With no lines there is no last one to wrap to: up must not give -1, nor down 1.
    for (int b : {BUTTON_UP, BUTTON_DOWN, BUTTON_DOWN}) {
        tap(b);
        EXPECT_EQ(state.picker_cursor, 0);
    }
}

TEST_F(Menus, SkinBrowserSamplesAndSavesAsDefault) {
    // Loaded early because write_magenta_skin() copies it. The broken file counts among the 2
    // skins as well, since a sheet is listed by name and proves unusable only when it is loaded.
    load_builtin_skin();
    write_magenta_skin("magenta.skin");
    write_file("broken.skin", "not a picture");
    start_with({"a.ogg"});
    ASSERT_EQ(state.skin_count, 2);
    const std::string memory = path("memory.vesp");
    const std::string default_before = state.default_skin_path;

    // A sheet that cannot be loaded changes nothing and writes nothing; the screen says REFUSED.
    state.picker_cursor = index_of(state.skin_files, state.skin_count, "broken.skin");
    tap(BUTTON_SELECT);
    tap(BUTTON_A);
    tap(BUTTON_X);
    ASSERT_EQ(state.skin_browser_open, 1);
    SDL_Surface* sheet = state.skin;
    for (int button : {BUTTON_B, BUTTON_A}) {
        // REFUSED is looked for in rows 104 to 117. The rows above, 0 to 103, and below, 118 to
        // 239, are grabbed before each tap and must come out the same, so a refusal may change
        // nothing else on screen.
        const std::vector<uint32_t> above_before = grab_region(0, 0, 320, 104), below_before = grab_region(0, 118, 320, 122);
        tap(button);
        EXPECT_EQ(state.skin, sheet);
        EXPECT_TRUE(grab_region(0, 0, 320, 104) == above_before);
        EXPECT_TRUE(grab_region(0, 118, 320, 122) == below_before);
        EXPECT_GT(count_colour(265, 104, 55, 14, RED), 0) << "no REFUSED";
    }
    EXPECT_EQ(state.default_skin_path, default_before);
    EXPECT_FALSE(exists(memory));

    // Sampling shows the sheet, keeps the picker open and writes nothing.
    state.picker_cursor = index_of(state.skin_files, state.skin_count, "magenta.skin");
    tap(BUTTON_B);
    EXPECT_NE(state.skin, sheet);
    EXPECT_GT(magenta_pixels(), 20000);
    EXPECT_EQ(state.screen_mode, MODE_PICKER);
    // The edge sprite is the same on the new sheet, as only the background was repainted. Finding
    // it shows that the picker was drawn again over the new background.
    EXPECT_TRUE(shows_sprite(sprite::picker_edge, 309, 73));
    EXPECT_EQ(state.default_skin_path, default_before);
    EXPECT_FALSE(exists(memory));

    // Saving also names it in the memory file.
    tap(BUTTON_A);
    // The list holds the bare name, but the default is stored with its directory, so it can be
    // found from another working directory.
    EXPECT_EQ(std::string(state.default_skin_path), dir + "/magenta.skin");
    EXPECT_NE(read_file("memory.vesp").find(dir + "/magenta.skin"), std::string::npos);

    tap(BUTTON_SELECT);
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_EQ(state.skin_browser_open, 0);
    EXPECT_GT(magenta_pixels(), 20000) << "the sampled skin stays in use";

    // No track has played in this run, yet the next start trusts the saved choice.
    EXPECT_TRUE(exists(path("ok.vesp")));
    read_memory_file();
    EXPECT_EQ(state.memory_skipped, 0);
    EXPECT_EQ(std::string(state.loaded_skin_path), dir + "/magenta.skin");
}

// The folder the skins were listed in is renamed while the player runs: the skin saved is the
// file that was loaded, and the next start loads it.
TEST_F(Menus, SkinSavedAfterItsFolderMovedIsTheOneLoadedAtTheNextStart) {
    load_builtin_skin();
    make_dir("skins");
    write_magenta_skin("skins/magenta.skin");
    start_with({}, false);
    state.dir_cursor = index_of(state.dir_names, state.dir_count, "skins");
    tap(BUTTON_B);
    ASSERT_EQ(state.skin_count, 1);
    // The player is inside the folder by now, and a process stays in its directory when that is
    // renamed. The bare file name therefore still loads, while a path kept from the time of
    // listing would name a folder that is gone.
    ASSERT_EQ(rename(path("skins").c_str(), path("moved").c_str()), 0);

    state.picker_cursor = 0;
    // SELECT, A and X open the skin browser; the last A saves the entry.
    for (int b : {BUTTON_SELECT, BUTTON_A, BUTTON_X, BUTTON_A}) tap(b);
    ASSERT_GT(magenta_pixels(), 20000);
    EXPECT_EQ(std::string(state.default_skin_path), dir + "/moved/magenta.skin");

    // Started again in its own directory, as a new run would be.
    music_halt();
    // The libraries are closed before SDL itself. The working directory is still the moved folder,
    // so chdir() has to come before start_loop(), which looks for the memory file in the test's
    // own directory.
    Mix_CloseAudio();
    TTF_Quit();
    SDL_Quit();
    reset_player_state();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    start_loop();
    EXPECT_EQ(state.memory_skipped, 0);
    EXPECT_EQ(std::string(state.loaded_skin_path), dir + "/moved/magenta.skin");
    EXPECT_GT(magenta_pixels(), 20000);
}

TEST_F(Menus, PlaylistBrowserLoadsOrOpensTheNameKeyboard) {
    start_with({"a.ogg"});
    tap(BUTTON_SELECT);
    tap(BUTTON_B);
    tap(BUTTON_B);  // no playlists: nothing to load
    EXPECT_EQ(state.screen_mode, MODE_PICKER);
    EXPECT_EQ(state.playlist_loaded, 0);
    tap(BUTTON_A);
    EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_NAME);
    EXPECT_EQ(state.keyboard_shown, 1);
}

TEST_F(Menus, PlaylistBrowserLoadReturnsToTheBrowser) {
    load_playlist_from_browser();
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_EQ(state.playlist_browser_open, 0);
    EXPECT_STREQ(state.music_files.at(1), "b.ogg");
}

TEST_F(Menus, DeleteRemovesTheSelectedFileAndTheMusicPlaysOn) {
    start_with({"a.ogg", "b.ogg", "c.ogg"});
    play_and_ask(0);
    tap(BUTTON_DOWN);  // the question follows the cursor
    EXPECT_EQ(state.file_cursor, 1);
    tap(BUTTON_Y);
    EXPECT_FALSE(exists(path("b.ogg")));
    EXPECT_TRUE(exists(path("a.ogg")));
    // A deleted entry keeps its slot and only its text changes, so the indexes of the entries
    // after it stay valid.
    EXPECT_STREQ(state.music_files.at(1), "Deleted");
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_STREQ(state.track_path, "a.ogg");
    EXPECT_TRUE(music_playing());
}

TEST_F(Menus, DeletingThePlayingFileStartsTheNextEntry) {
    struct Case {
        int playing;
        const char* deleted;
        int next;
        const char* next_name;
    };
    // From the last entry the next one is the first.
    for (const Case c : {Case{1, "b.ogg", 2, "c.ogg"}, Case{2, "c.ogg", 0, "a.ogg"}}) {
        SCOPED_TRACE(c.playing);
        start_with({"a.ogg", "b.ogg", "c.ogg"});
        play_and_ask(c.playing);
        // Moves the clock to 3 s first. If it still stood at 0, the check for zero below could not
        // show that the next track started it again.
        advance_ms(3000);
        pass();
        ASSERT_EQ(state.sec_units, 3);
        tap(BUTTON_Y);
        EXPECT_FALSE(exists(path(c.deleted)));
        EXPECT_STREQ(state.music_files.at(c.playing), "Deleted");
        EXPECT_EQ(state.file_cursor, c.next);
        EXPECT_STREQ(state.track_path, c.next_name);
        EXPECT_TRUE(music_playing());
        // The four digits of the clock added up; 0 means it reads 00:00.
        EXPECT_EQ(state.sec_units + state.sec_tens + state.min_units + state.min_tens, 0);
        EXPECT_EQ(state.clock_stopped, 0);
        EXPECT_EQ(state.screen_mode, MODE_BROWSER);
        next_case();
    }
}

// A resumed track plays from the remembered path, outside the list; what counts is the path.
TEST_F(Menus, DeletingThePlayingTrackIsKnownByItsPath) {
    make_dir("sub");
    copy_fixture("tone_eight_seconds.ogg", "sub/a.ogg");
    // Volume 100 is the letter d as a raw byte, and the blank line after it is the skin. Together
    // with the marker this makes start_loop() resume b.ogg, so the cursor is not moved by hand.
    write_file("memory.vesp", dir + "\nb.ogg\nno\n" + std::string(1, char(100)) +
                                  "\n\nno\nno\nno\none\n140\nfil\ntraaaalala");
    write_file("ok.vesp", "");
    start_with({"a.ogg", "b.ogg", "c.ogg"}, false);
    // Compares addresses, not text: the playing path is the resume buffer itself and not a slot of
    // the list.
    ASSERT_EQ(state.track_path, state.resume_track);
    ASSERT_TRUE(music_playing());
    // Entry 1 is b.ogg, the playing song. It has to be recognised although its path did not come
    // from the list, so that entry 2 starts.
    delete_entry(1);
    EXPECT_FALSE(exists(path("b.ogg")));
    EXPECT_STREQ(state.track_path, "c.ogg");
    EXPECT_EQ(state.file_cursor, 2);
    EXPECT_TRUE(music_playing());

    // A file of the same name in another directory is not the playing one.
    state.file_cursor = 0;
    // delete_entry() left the cursor among the files, so B plays a.ogg of the first directory. The
    // 3 s put on its clock show later whether it was restarted.
    tap(BUTTON_B);
    ASSERT_STREQ(state.track_path, "a.ogg");
    advance_ms(3000);
    pass();
    for (int i = 0; i < state.dir_count; ++i)
        if (strcmp(state.dir_names.at(i), "sub") == 0) state.dir_cursor = i;
    ASSERT_STREQ(state.dir_names.at(state.dir_cursor), "sub");
    // Enters sub, whose list has an a.ogg at 0 as well. That name equals the text in track_path,
    // so comparing names alone would take it for the playing song.
    tap(BUTTON_B);
    ASSERT_STREQ(state.music_files.at(0), "a.ogg");
    delete_entry(0);
    EXPECT_FALSE(exists(path("sub/a.ogg")));
    EXPECT_TRUE(exists(path("a.ogg")));
    EXPECT_TRUE(music_playing());
    EXPECT_EQ(state.sec_units, 3) << "the music plays on, its clock not restarted";
}

TEST_F(Menus, DeleteRefusesWhatIsNoSelectedSong) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* kept;  // the file that must survive
        const char* entry; // what the entry must still read
        bool refused = false;  // a delete was tried and failed: the screen says so
    };
    const Case cases[] = {
        {"cursor on a directory", [] { state.dir_cursor = 0; }, "a.ogg", "a.ogg"},
        {"empty list with a stale slot", [] { state.music_count = 0; }, "a.ogg", "a.ogg"},
        {"entry already deleted",
         [this] {
             // A real file bearing the marker text has to survive: an entry that reads Deleted
             // stands for a song already gone and must not be used as a file name.
             write_file("Deleted", "x");
             state.music_files.set(0, "Deleted");
         },
         "Deleted", "Deleted"},
        {"entry already removed from a playlist",
         [this] {
             write_file("Deleted from playlist", "x");
             state.music_files.set(0, "Deleted from playlist");
         },
         "Deleted from playlist", "Deleted from playlist"},
        {"a directory named like music",
         [this] {
             // This entry looks like a song, so the delete is tried, but it is a directory and
             // stays. That makes it the one row that expects REFUSED.
             make_dir("d.ogg");
             state.music_files.set(0, "d.ogg");
         },
         "d.ogg", "d.ogg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_with({"a.ogg", "b.ogg"});
        // Runs after start_with(), as building the lists would overwrite what it sets.
        c.arrange();
        tap(BUTTON_SELECT);
        tap(BUTTON_START);
        ASSERT_EQ(state.screen_mode, MODE_CONFIRM_DELETE);
        tap(BUTTON_Y);
        EXPECT_TRUE(exists(path(c.kept)));
        EXPECT_TRUE(exists(path("b.ogg")));
        EXPECT_STREQ(state.music_files.at(0), c.entry);
        EXPECT_EQ(state.screen_mode, MODE_BROWSER);
        // Works both ways: the red word must appear for the directory and must be absent where no
        // delete was tried.
        EXPECT_EQ(count_colour(265, 104, 55, 14, RED) > 0, c.refused);
        next_case();
    }
}

TEST_F(Menus, NoAndSelectLeaveTheQuestionWithoutDeleting) {
    start_with({"a.ogg"});
    // X answers no and SELECT leaves the menu. Neither may change anything, so the second round
    // runs on the same player and files.
    for (int button : {BUTTON_X, BUTTON_SELECT}) {
        tap(BUTTON_SELECT);
        tap(BUTTON_START);
        tap(button);
        EXPECT_EQ(state.screen_mode, MODE_BROWSER);
        EXPECT_TRUE(exists(path("a.ogg")));
        EXPECT_STREQ(state.music_files.at(0), "a.ogg");
        EXPECT_TRUE(shows_background(150, 30, 170, 43)) << "question left on screen";
    }
}

TEST_F(Menus, RemoveFromPlaylistRewritesTheFileAndKeepsTheMusic) {
    load_playlist_from_browser();
    state.file_cursor = 1;
    tap(BUTTON_SELECT);
    tap(BUTTON_START);
    tap(BUTTON_Y);
    EXPECT_STREQ(state.music_files.at(1), "Deleted from playlist");
    // Only the playlist loses the entry; the song stays on disk.
    EXPECT_TRUE(exists(path("b.ogg")));
    const std::string rewritten = read_file("mix.m3u");
    EXPECT_EQ(rewritten.find("b.ogg"), std::string::npos);
    EXPECT_NE(rewritten.find("a.ogg"), std::string::npos);
    EXPECT_NE(rewritten.find("c.ogg"), std::string::npos);
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
}

// START offers the removal only where Y could do it; elsewhere it says REFUSED at once, where
// "...SAVED..." goes, instead of a question whose answer would be refused.
TEST_F(Menus, RemoveIsRefusedWhenTheListIsNotThePlaylistsOwnAndSaysSo) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"a search narrowed the list", [] { state.playlist_intact = 0; }},
        // The playlist is left behind once a track of the folder starts; until then the header
        // and the menu still name it.
        {"a folder was entered since loading",
         [this] {
             state.dir_cursor = 1;
             ASSERT_STREQ(state.dir_names.at(1), "sub");
             // An ASSERT inside a lambda returns only from the lambda, so if one fails the row
             // still runs on.
             tap(BUTTON_B);
             ASSERT_EQ(state.music_count, 1);
             ASSERT_EQ(state.playlist_loaded, 1);
             state.dir_cursor = state.dir_count;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_dir("sub");
        copy_fixture("tone_eight_seconds.ogg", "sub/s.ogg");
        load_playlist_from_browser();
        c.arrange();
        state.file_cursor = 0;
        const std::string entry = state.music_files.at(0);
        tap(BUTTON_SELECT);
        // No red is here yet, so any found after START comes from that press.
        ASSERT_EQ(count_colour(265, 104, 55, 14, RED), 0);
        tap(BUTTON_START);
        EXPECT_EQ(state.screen_mode, MODE_BROWSER);
        EXPECT_GT(count_colour(265, 104, 55, 14, RED), 0) << "the refusal is said where \"...SAVED...\" goes";
        EXPECT_EQ(count_colour(150, 50, 150, 16, RED), 0) << "no question asked";
        EXPECT_STREQ(state.music_files.at(0), entry.c_str());
        EXPECT_EQ(read_file("mix.m3u"), PLAYLIST);
        next_case();
    }
}

// With a playlist loaded, leaving the editor lists nothing again; the PLAYLIST BROWSER still
// offers the playlist just saved, and loads it.
TEST_F(Menus, APlaylistJustSavedIsOfferedByThePlaylistBrowser) {
    load_playlist_from_browser();
    // SELECT and B open the playlist browser, and A its name keyboard. Y then types the name and
    // START accepts it, which opens the editor.
    tap(BUTTON_SELECT);
    tap(BUTTON_B);
    tap(BUTTON_A);
    ASSERT_EQ(state.screen_mode, MODE_PLAYLIST_NAME);
    tap(BUTTON_Y);  // "a"
    tap(BUTTON_START);
    ASSERT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR);
    state.dir_cursor = state.dir_count;
    state.file_cursor = 1;
    // B adds the entry under the cursor and START saves the new playlist. The song is written with
    // its full path and ends in CR LF, while the two lines before it end in LF.
    tap(BUTTON_B);
    tap(BUTTON_START);
    ASSERT_EQ(read_file("a.m3u"), "##EXTM3U:\n#EXTINF:\n" + path("b.ogg") + "\r\n");
    tap(BUTTON_SELECT);
    ASSERT_EQ(state.playlist_loaded, 1);
    tap(BUTTON_SELECT);
    tap(BUTTON_B);
    ASSERT_EQ(state.screen_mode, MODE_PICKER);
    // The two are mix.m3u and the new a.m3u, so the list was read again after the save.
    EXPECT_EQ(state.picker_count, 2);
    state.picker_cursor = index_of(state.playlist_files, state.playlist_count, "a.m3u");
    tap(BUTTON_B);
    EXPECT_STREQ(state.playlist_name, "a.m3u");
    ASSERT_EQ(state.music_count, 1);
    EXPECT_EQ(std::string(state.music_files.at(0)), path("b.ogg"));
}

// Plain lists, one path a line as most programs and people write them, with any line end: every
// line that is neither blank nor a comment is an entry, shown in the list and played from the
// playlist's folder.
TEST_F(Menus, EveryPathOfAPlaylistIsAnEntryWhateverItsLineEnds) {
    struct Case {
        const char* what;
        std::string bytes;  // "@" stands for the working directory
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"four absolute paths", "@/a.ogg\n@/b.ogg\n@/c.ogg\n@/d.ogg\n", {"@/a.ogg", "@/b.ogg", "@/c.ogg", "@/d.ogg"}},
        {"four relative paths", "sub/a.ogg\nsub/b.ogg\nsub/c.ogg\nsub/d.ogg\n", {"sub/a.ogg", "sub/b.ogg", "sub/c.ogg", "sub/d.ogg"}},
        {"CR LF", "#EXTM3U\r\na.ogg\r\nb.ogg\r\nc.ogg\r\nd.ogg\r\n", {"a.ogg", "b.ogg", "c.ogg", "d.ogg"}},
        {"CR alone", "a.ogg\rb.ogg\rc.ogg\rd.ogg\r", {"a.ogg", "b.ogg", "c.ogg", "d.ogg"}},
        {"seven entries, only the first with an information line",
         "#EXTM3U\n#EXTINF:8,A\na.ogg\nb.ogg\nc.ogg\nd.ogg\nsub/a.ogg\nsub/b.ogg\nsub/c.ogg\n",
         {"a.ogg", "b.ogg", "c.ogg", "d.ogg", "sub/a.ogg", "sub/b.ogg", "sub/c.ogg"}},
        {"a directive and blank lines", "#EXTM3U\n#PLAYLIST:Mix\n\n#EXTINF:10,A\na.ogg\n\nd.ogg\n", {"a.ogg", "d.ogg"}},
    };
    // Puts the working directory in place of each @, because its path is known only when the test
    // runs.
    auto in_dir = [this](std::string text) {
        for (size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, dir);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_dir("sub");
        // Both sub and the working directory hold all four songs, so the last entry of each row
        // exists whichever way it is written.
        for (const char* name : {"a.ogg", "b.ogg", "c.ogg", "d.ogg"}) copy_fixture("tone_eight_seconds.ogg", std::string("sub/") + name);
        write_file("list.m3u", in_dir(c.bytes));
        start_with({"a.ogg", "b.ogg", "c.ogg", "d.ogg"});
        state.picker_cursor = 0;
        for (int b : {BUTTON_SELECT, BUTTON_B, BUTTON_B}) tap(b);
        ASSERT_EQ(state.playlist_loaded, 1);
        std::vector<std::string> entries;
        for (const std::string& e : c.entries) entries.push_back(in_dir(e));
        // Comparing whole vectors catches a missing, an extra and a misplaced entry alike.
        std::vector<std::string> loaded;
        for (int i = 0; i < state.music_count; ++i) loaded.push_back(state.music_files.at(i));
        EXPECT_EQ(loaded, entries);

        // The list shows each entry, the first selected, and the counter their number.
        const Rgb text = text_colour_rgb(), list = list_colour_rgb();
        EXPECT_TRUE(region_matches(0, 17, 320, 155, [&] {
            // Rows are 15 pixels apart: entry 0 is drawn at y 18, in red as the selected one, and
            // entry 6 of the longest row at y 108 in the list colour.
            for (size_t i = 0; i < entries.size(); ++i) {
                const Rgb colour = i == 0 ? RED : list;
                draw_text_14(state.screen, list_entry_text(entries[i].c_str()), 4, 18 + 15 * static_cast<int>(i), colour.r,
                             colour.g, colour.b);
            }
        }));
        const std::string counter = "1/" + std::to_string(entries.size());
        EXPECT_TRUE(region_matches(210, 9, 110, 9, [&] { draw_text_9(state.screen, counter.c_str(), 248, 7, text.r, text.g, text.b); }));

        // The last entry plays, found from the playlist's folder.
        state.file_cursor = state.music_count - 1;
        tap(BUTTON_B);
        EXPECT_TRUE(music_playing());
        const std::string last = entries.back();
        // An absolute entry plays as written. A relative one gets the playlist's folder in front,
        // so sub/d.ogg is found below dir.
        EXPECT_EQ(std::string(state.playing_path), last[0] == '/' ? last : dir + "/" + last);
        next_case();
    }
}

// Most playlists made by other programs end their lines with LF alone.
TEST_F(Menus, RemoveFromAPlaylistWithLineFeedsRewritesItInTheProgramsForm) {
    write_file("lf.m3u", "#EXTM3U\n#EXTINF:8,A\na.ogg\n#EXTINF:8,B\nb.ogg\n#EXTINF:8,C\nc.ogg\n");
    start_with({"a.ogg", "b.ogg", "c.ogg"});
    state.picker_cursor = 0;
    for (int b : {BUTTON_SELECT, BUTTON_B, BUTTON_B}) tap(b);
    ASSERT_EQ(state.music_count, 3);
    EXPECT_STREQ(state.music_files.at(2), "c.ogg");
    delete_entry(1);
    EXPECT_STREQ(state.music_files.at(1), "Deleted from playlist");
    // The rewrite begins with its own header, keeps the remaining information lines with LF and
    // ends song lines with CR LF. The removed entry takes its #EXTINF line with it.
    EXPECT_EQ(read_file("lf.m3u"), "##EXTM3U:\n#EXTINF:8,A\na.ogg\r\n#EXTINF:8,C\nc.ogg\r\n");
    EXPECT_EQ(count_colour(265, 104, 55, 14, RED), 0);
}

// The memory file and a playlist reached through links: the files they point to are written.
TEST_F(Menus, WritesThroughSymbolicLinksKeepTheLinks) {
    make_dir("keep");
    make_dir("lists");
    write_file("lists/mix.m3u", PLAYLIST);
    // The target does not exist yet, so the first write has to create it inside keep. The
    // playlist's link is relative and leads to a file that is already there.
    ASSERT_EQ(symlink((dir + "/keep/memory.vesp").c_str(), path("memory.vesp").c_str()), 0);
    ASSERT_EQ(symlink("lists/mix.m3u", path("mix.m3u").c_str()), 0);
    start_with({"a.ogg", "b.ogg", "c.ogg"});
    state.picker_cursor = index_of(state.playlist_files, state.playlist_count, "mix.m3u");
    for (int b : {BUTTON_SELECT, BUTTON_B, BUTTON_B}) tap(b);
    ASSERT_EQ(state.music_count, 3);
    state.dir_cursor = state.dir_count;
    state.file_cursor = 1;
    tap(BUTTON_B);  // a track start writes the memory file
    ASSERT_TRUE(music_playing());
    ASSERT_TRUE(pass_until_remembered());
    // A playlist is loaded, so this rewrites mix.m3u and leaves c.ogg itself alone.
    delete_entry(2);

    struct stat st;
    // Renaming a new file over the name would leave a plain file where the link was. lstat()
    // reveals that; stat() would follow the link and report a regular file either way.
    for (const char* link : {"memory.vesp", "mix.m3u"}) {
        ASSERT_EQ(lstat(path(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    // rfind() with position 0 matches only at the very start, so this checks the directory line
    // followed by the track line.
    EXPECT_EQ(read_file("keep/memory.vesp").rfind(dir + "\nb.ogg\n", 0), 0u);
    const std::string rewritten = read_file("lists/mix.m3u");
    EXPECT_NE(rewritten.find("b.ogg"), std::string::npos);
    EXPECT_EQ(rewritten.find("c.ogg"), std::string::npos);
}
