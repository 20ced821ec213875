/*
 * Drives the playlist editor through the player's main loop: a button is queued, one pass handles
 * it, and the shared `state`, the saved file or the screen's pixels are then checked. Additions
 * pile up in `state.editor_entries` as full paths, oldest first, while the cursor and the
 * directory listing change underneath them. START writes that list out and stays in the editor;
 * SELECT goes back to the browser without writing. Several tests set fields of `state` by hand to
 * reach a limit, and do so after `enter`, because entering a directory reads the listing anew.
 */
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/playlist_editor.h"
#include "core/text_entry.h"
#include "core/files.h"
#include "tests/harness.h"

namespace {
class PlaylistEditor : public PlayerTest {
protected:
    // The player started in a directory holding "one" (a.mp3, b.mp3) and "two" (c.mp3), with
    // the editor open on the new playlist "mix.m3u".
    void SetUp() override {
        PlayerTest::SetUp();
        make_dir("one");
        make_dir("two");
        write_file("one/a.mp3", "");
        write_file("one/b.mp3", "");
        write_file("two/c.mp3", "");
        start_loop();
        open_playlist_name_entry();
        // Fills in the name without typing it on the keyboard screen. The extension is not part of
        // it: the file saved later is "mix.m3u".
        copy_text(state.entry_text, "mix");
        press(BUTTON_START);
        pass();
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // editor being open.
        ASSERT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR);
    }

    void press_and_pass(int button) {
        press(button);
        pass();
    }
    // B on the directory entry `name` of the list.
    void enter(const char* name) {
        for (int i = 0; i < state.dir_count; ++i)
            if (strcmp(state.dir_names.at(i), name) == 0) state.dir_cursor = i;
        // A name that is not listed leaves the cursor where it was; this check then stops before B
        // acts on the wrong entry. It ends only this helper, and the calling test runs on.
        ASSERT_STREQ(state.dir_names.at(state.dir_cursor), name);
        press_and_pass(BUTTON_B);
    }
    // Directories come before files in the list: a `dir_cursor` equal to `dir_count` is past the
    // last directory, and only then does `file_cursor` name the selected entry.
    void select_file(int i) {
        state.dir_cursor = state.dir_count;
        state.file_cursor = i;
    }
    std::string entry(int i) const { return state.editor_entries.at(i); }
    // ".ADDED." in green at the right end of the editor's header row.
    bool added_mark_shown() const {
        for (int y = 104; y < 118; ++y)
            for (int x = 265; x < 320; ++x)
                if (pixel(x, y) == 0x00F800u) return true;
        return false;
    }
};

TEST_F(PlaylistEditor, BOnADirectoryEntersItAndAddsNothing) {
    enter("one");
    EXPECT_EQ(state.editor_count, 0);
    EXPECT_EQ(std::string(state.current_dir), dir + "/one");
    EXPECT_EQ(state.music_count, 2);
    EXPECT_EQ(state.leave_playlist, 0);
    EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR);
}

TEST_F(PlaylistEditor, BOnAFileTwiceAddsItTwice) {
    enter("one");
    select_file(1);
    press_and_pass(BUTTON_B);
    press_and_pass(BUTTON_B);
    ASSERT_EQ(state.editor_count, 2);
    EXPECT_EQ(entry(0), dir + "/one/b.mp3");
    EXPECT_EQ(entry(1), dir + "/one/b.mp3");
}

TEST_F(PlaylistEditor, AAddsTheWholeDirectoryAndXForgetsOnlyItsLastFile) {
    enter("two");
    select_file(0);
    press_and_pass(BUTTON_B);
    enter("..");
    enter("one");
    press_and_pass(BUTTON_A);
    ASSERT_EQ(state.editor_count, 3);
    EXPECT_EQ(entry(1), dir + "/one/a.mp3");
    EXPECT_EQ(entry(2), dir + "/one/b.mp3");
    EXPECT_TRUE(added_mark_shown());
    press_and_pass(BUTTON_X);
    ASSERT_EQ(state.editor_count, 2);
    EXPECT_EQ(entry(0), dir + "/two/c.mp3");
    EXPECT_EQ(entry(1), dir + "/one/a.mp3");
    // Three presses for two remaining entries: the last one meets an empty list, and the count
    // must stay at 0 and not go negative.
    press_and_pass(BUTTON_X);
    press_and_pass(BUTTON_X);
    press_and_pass(BUTTON_X);
    EXPECT_EQ(state.editor_count, 0);
}

TEST_F(PlaylistEditor, AInADirectoryWithoutSongsAddsNothingButSaysAdded) {
    // The start directory holds only subdirectories, so A has no file to add.
    ASSERT_EQ(state.music_count, 0);
    press_and_pass(BUTTON_A);
    EXPECT_EQ(state.editor_count, 0);
    EXPECT_TRUE(added_mark_shown());
}

TEST_F(PlaylistEditor, AdditionsFromTwoDirectoriesKeepTheirOwnDirectory) {
    enter("one");
    select_file(0);
    press_and_pass(BUTTON_B);
    enter("..");
    enter("two");
    select_file(0);
    press_and_pass(BUTTON_B);
    ASSERT_EQ(state.editor_count, 2);
    EXPECT_EQ(entry(0), dir + "/one/a.mp3");
    EXPECT_EQ(entry(1), dir + "/two/c.mp3");
}

TEST_F(PlaylistEditor, StartSavesNewestFirstInTheDirectoryOfTheNameEntry) {
    // Saving an empty list still creates the file, with the header alone. The second save below
    // replaces this content and does not append to it.
    press_and_pass(BUTTON_START);
    EXPECT_EQ(read_file("mix.m3u"), "##EXTM3U:\n");

    enter("one");
    press_and_pass(BUTTON_A);
    enter("..");
    enter("two");
    select_file(0);
    press_and_pass(BUTTON_B);
    // Pressed while the browser stands in "two". The additions were a, b, c, so the file lists c,
    // b, a, and it goes to the start directory.
    press_and_pass(BUTTON_START);
    EXPECT_EQ(read_file("mix.m3u"), "##EXTM3U:\n#EXTINF:\n" + dir + "/two/c.mp3\r\n#EXTINF:\n" + dir +
                                        "/one/b.mp3\r\n#EXTINF:\n" + dir + "/one/a.mp3\r\n");
    EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR);
    EXPECT_FALSE(is_regular_file(path("two/mix.m3u").c_str()));
}

// Names in UTF-8 and in Latin-1 bytes: the list saved is the list read back, and stays
// rewritable.
TEST_F(PlaylistEditor, SavedNamesOfAnyBytesReadBackWhole) {
    // Written before `enter`, so that the listing has them: two songs from SetUp and these three
    // make 5.
    for (const char* name : {"one/caf\xc3\xa9.mp3", "one/\xe6\xf8\xe5.mp3", "one/\xe3\x81\x8a.mp3"})
        write_file(name, "");
    enter("one");
    ASSERT_EQ(state.music_count, 5);
    press_and_pass(BUTTON_A);
    std::vector<std::string> saved;
    // Walks the entries backwards because a save writes the newest first; `saved` is thus in the
    // file's order.
    for (int i = state.editor_count - 1; i >= 0; --i) saved.push_back(entry(i));
    enter("..");
    press_and_pass(BUTTON_START);
    press_and_pass(BUTTON_SELECT);
    ASSERT_EQ(state.playlist_count, 1);

    state.picker_cursor = 0;
    // SELECT opens OPTIONS, the first B the playlist browser, and the second B loads the playlist
    // under `picker_cursor`.
    for (int b : {BUTTON_SELECT, BUTTON_B, BUTTON_B}) press_and_pass(b);
    ASSERT_EQ(state.playlist_loaded, 1);
    std::vector<std::string> loaded;
    for (int i = 0; i < state.music_count; ++i) loaded.push_back(state.music_files.at(i));
    EXPECT_EQ(loaded, saved);

    select_file(1);
    // OPTIONS, then the delete confirmation, then Y to accept. The entry's slot stays in the list
    // with a notice as its text, while its path leaves the file and the next path remains.
    for (int b : {BUTTON_SELECT, BUTTON_START, BUTTON_Y}) press_and_pass(b);
    EXPECT_STREQ(state.music_files.at(1), "Deleted from playlist");
    EXPECT_EQ(read_file("mix.m3u").find(saved[1]), std::string::npos);
    EXPECT_NE(read_file("mix.m3u").find(saved[2]), std::string::npos);
}

TEST_F(PlaylistEditor, ASaveThatCannotBeWrittenSaysSo) {
    enter("one");
    press_and_pass(BUTTON_A);
    press_and_pass(BUTTON_DOWN);  // a redraw takes ".ADDED." away
    // Only the target directory is replaced, with one that does not exist, so the entries are
    // intact and it is the write that fails.
    copy_text(state.editor_dir, path("gone").c_str());  // removed since the name was typed
    press_and_pass(BUTTON_START);
    int red = 0, green = 0;
    for (int y = 104; y < 118; ++y)
        for (int x = 265; x < 320; ++x) {
            // Counts both colours over the rectangle that `added_mark_shown` scans; a success
            // message left there would show up as green.
            red += pixel(x, y) == 0xF80000u;
            green += pixel(x, y) == 0x00F800u;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(green, 0) << "no \"...SAVED...\"";
    EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR);
}

TEST_F(PlaylistEditor, AFullTableTakesNoMore) {
    enter("one");
    // Leaves one free slot for a directory of two songs: A stores a.mp3 in it and drops b.mp3.
    state.editor_count = MUSIC_CAPACITY - 1;
    press_and_pass(BUTTON_A);
    EXPECT_EQ(state.editor_count, MUSIC_CAPACITY);
    EXPECT_EQ(entry(MUSIC_CAPACITY - 1), dir + "/one/a.mp3");
    select_file(1);
    press_and_pass(BUTTON_B);
    EXPECT_EQ(state.editor_count, MUSIC_CAPACITY);
    // The last slot still holds a.mp3, so B on a full table neither grows the count nor overwrites
    // an entry.
    EXPECT_EQ(entry(MUSIC_CAPACITY - 1), dir + "/one/a.mp3");
}

TEST_F(PlaylistEditor, APathThatDoesNotFitASlotIsNotAdded) {
    enter("one");
    std::string deep = "/" + std::string(240, 'd');
    copy_text(state.cwd_buffer, deep.c_str());
    state.music_files.set(0, "short.mp3");     // 241 + 1 + 9 characters: fits
    // 241 + 1 + 35 = 277 characters: too long for a slot. The entry is left out whole, not stored
    // cut short.
    state.music_files.set(1, "a-longer-name-that-does-not-fit.mp3");
    press_and_pass(BUTTON_A);
    ASSERT_EQ(state.editor_count, 1);
    EXPECT_EQ(entry(0), deep + "/short.mp3");
}

TEST_F(PlaylistEditor, AbsolutePathsOfALoadedPlaylistAreAddedAsTheyAre) {
    enter("one");
    state.playlist_loaded = 1;
    state.music_files.set(0, "/card/rock/intro.mp3");
    state.music_files.set(1, "b.mp3");
    state.music_count = 2;
    select_file(0);
    press_and_pass(BUTTON_B);
    // A takes both names after B has already added the first, hence three entries with the intro
    // twice. The name starting with a slash is kept; "b.mp3" gets the current directory in front.
    press_and_pass(BUTTON_A);
    ASSERT_EQ(state.editor_count, 3);
    EXPECT_EQ(entry(0), "/card/rock/intro.mp3");
    EXPECT_EQ(entry(1), "/card/rock/intro.mp3");
    EXPECT_EQ(entry(2), dir + "/one/b.mp3");
    // Entering a directory while a playlist is loaded ends playlist mode at the next B start.
    enter("..");
    EXPECT_EQ(state.leave_playlist, 1);
}

TEST_F(PlaylistEditor, OtherButtonsChangeNothing) {
    enter("one");
    select_file(1);
    press_and_pass(BUTTON_B);
    for (int b : {BUTTON_L, BUTTON_R, BUTTON_Y}) {
        press_and_pass(b);
        EXPECT_EQ(state.editor_count, 1) << "button " << b;
        EXPECT_EQ(state.file_cursor, 1) << "button " << b;
        EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR) << "button " << b;
    }
    // The one addition exists only in memory, as START was not pressed.
    EXPECT_FALSE(is_regular_file(path("mix.m3u").c_str()));
}

TEST_F(PlaylistEditor, ListButtonsMoveTheCursor) {
    enter("one");
    // The single directory entry is "..", so one DOWN already moves from it to the first file, and
    // the next DOWN moves `file_cursor`.
    ASSERT_EQ(state.dir_count, 1);
    press_and_pass(BUTTON_DOWN);
    EXPECT_EQ(state.dir_cursor, 1);
    EXPECT_EQ(state.file_cursor, 0);
    press_and_pass(BUTTON_DOWN);
    EXPECT_EQ(state.file_cursor, 1);
    press_and_pass(BUTTON_UP);
    EXPECT_EQ(state.file_cursor, 0);
    press_and_pass(BUTTON_RIGHT);
    EXPECT_EQ(state.file_cursor, 1);
    press_and_pass(BUTTON_LEFT);
    EXPECT_EQ(state.file_cursor, 0);
}

TEST_F(PlaylistEditor, SelectLeavesAndKeepsTheUnsavedList) {
    state.screen_setup = 0;
    // Differs from the current value, so the check after SELECT can tell that leaving the editor
    // puts the saved setting back.
    state.saved_screen_setup = 1;
    enter("one");
    press_and_pass(BUTTON_A);
    press_and_pass(BUTTON_SELECT);
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_EQ(state.screen_setup, 1);
    EXPECT_EQ(state.editor_count, 2);
    EXPECT_FALSE(is_regular_file(path("mix.m3u").c_str()));
}
}  // namespace
