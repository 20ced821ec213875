/*
 * Checks entering text with the on-screen keyboard, for a search and for a playlist's name: typing
 * and deleting letters, the length limits, and what START and SELECT do to the list and the
 * screen. The tests set fields of the global `state`, send buttons, and read the same fields back,
 * and a few also look at the drawn screen. Most start the main loop first and then open an entry,
 * so that a button travels through a pass of the loop to the handler. The length test sets the
 * mode itself and calls the handler directly.
 */
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text_entry.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"

namespace {
class TextEntry : public PlayerTest {
protected:
    // The player started in a directory with two songs and a subdirectory.
    void start_in_music_directory() {
        // The files are empty, as these tests need only their names. They are made before the loop
        // starts, so that its first listing already holds them.
        write_file("love song.mp3", "");
        write_file("other.mp3", "");
        make_dir("sub");
        start_loop();
    }
    void press_and_pass(int button) {
        press(button);
        pass();
    }
    // Hands the buttons straight to the entry's handler, with no pass of the loop and no drawing
    // between them, so it also works where no loop was started.
    void type(std::initializer_list<int> buttons) {
        for (int b : buttons) handle_text_entry_button(b);
    }
};

// `key_column` is a pixel offset, not an index: seven columns 39 apart, from 0 to 234 (6 * 39). A
// step right from 234 would give 273 and wraps to 0.
TEST_F(TextEntry, ColumnsWrapAtBothEnds) {
    start_in_music_directory();
    open_search_entry();
    struct Case {
        int from, button, to;
    } cases[] = {
        {0, BUTTON_LEFT, 234}, {234, BUTTON_RIGHT, 0}, {78, BUTTON_LEFT, 39}, {78, BUTTON_RIGHT, 117},
    };
    for (const Case& c : cases) {
        state.key_column = c.from;
        press_and_pass(c.button);
        EXPECT_EQ(state.key_column, c.to) << "from " << c.from << " button " << c.button;
    }
}

TEST_F(TextEntry, EveryColumnTypesItsFourLettersByButton) {
    start_in_music_directory();
    open_search_entry();
    state.key_column = 0;
    for (int column = 0; column < 7; ++column) {
        // The order Y, A, B, X is the order of the letters in a column, so column c gives the
        // letters 4c to 4c + 3 of the 28.
        for (int b : {BUTTON_Y, BUTTON_A, BUTTON_B, BUTTON_X}) press_and_pass(b);
        press_and_pass(BUTTON_RIGHT);
    }
    EXPECT_STREQ(state.entry_text, "abcdefghijklmnopqrstuvwxyz- ");
    EXPECT_EQ(state.key_column, 0);
    // `keyboard_letter` takes the column's number, 0 to 6, where `state.key_column` holds pixels.
    // A button that types nothing, such as L, gives 0.
    EXPECT_EQ(keyboard_letter(6, BUTTON_B), '-');
    EXPECT_EQ(keyboard_letter(6, BUTTON_X), ' ');
    EXPECT_EQ(keyboard_letter(3, BUTTON_L), 0);
}

TEST_F(TextEntry, LDeletesTheLastLetterAndLeavesAnEmptyTextEmpty) {
    start_in_music_directory();
    open_search_entry();
    EXPECT_STREQ(state.entry_text, "");
    press_and_pass(BUTTON_L);
    EXPECT_STREQ(state.entry_text, "");
    state.key_column = 0;
    // Types "ab" and deletes the "b". Of the two L presses that follow, the second meets an empty
    // text.
    type({BUTTON_Y, BUTTON_A, BUTTON_L});
    EXPECT_STREQ(state.entry_text, "a");
    type({BUTTON_L, BUTTON_L});
    EXPECT_STREQ(state.entry_text, "");
}

TEST_F(TextEntry, AFullTextTakesNoMoreLetters) {
    load_builtin_skin();
    struct Case {
        int mode;
        size_t limit;
    } cases[] = {{MODE_SEARCH_ENTRY, 499}, {MODE_PLAYLIST_NAME, 495}};
    // The text starts one letter short of the limit, so the first X adds a "d" as the last letter
    // and the second must be refused. The name case has to stay last: the START after the loop
    // relies on its mode and its full text.
    for (const Case& c : cases) {
        state.screen_mode = c.mode;
        std::string almost(c.limit - 1, 'q');
        copy_text(state.entry_text, almost.c_str());
        state.key_column = 0;
        type({BUTTON_X, BUTTON_X});
        EXPECT_EQ(strlen(state.entry_text), c.limit) << "mode " << c.mode;
        EXPECT_EQ(state.entry_text[c.limit - 1], 'd');
    }
    // The longest name still takes its suffix.
    type({BUTTON_START});
    // 495 letters and the four of ".m3u" make 499, the same length that a search may reach, which
    // is why a name's own limit is four lower.
    EXPECT_EQ(strlen(state.entry_text), 499u);
    EXPECT_STREQ(state.entry_text + 495, ".m3u");
}

TEST_F(TextEntry, NameEntryOpensWithAlwaysOnAndStartGoesToTheEditor) {
    start_in_music_directory();
    // These fields get values that differ from the expected ones, so that each check shows a
    // change made by opening the entry.
    state.screen_setup = 2;
    state.editor_count = 7;
    state.playlist_browser_open = 1;
    copy_text(state.entry_text, "old");
    state.screen_view = 2;
    open_playlist_name_entry();
    EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_NAME);
    EXPECT_EQ(state.keyboard_shown, 1);
    EXPECT_EQ(state.screen_setup, 0);
    EXPECT_EQ(state.saved_screen_setup, 2);
    EXPECT_EQ(state.editor_count, 0);
    EXPECT_EQ(state.playlist_browser_open, 0);
    EXPECT_STREQ(state.entry_text, "");
    EXPECT_EQ(std::string(state.editor_dir), dir);

    state.key_column = 156;  // "q r s t"
    // 156 is column 4 (4 * 39), whose second letter, on A, is "r".
    press_and_pass(BUTTON_A);
    press_and_pass(BUTTON_START);
    EXPECT_STREQ(state.entry_text, "r.m3u");
    EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR);
    EXPECT_EQ(state.screen_view, 0);
    EXPECT_EQ(state.keyboard_shown, 0);
    // START leaves the setting at 0 for the editor; the saved 2 comes back only when SELECT leaves
    // it.
    EXPECT_EQ(state.screen_setup, 0);
}

TEST_F(TextEntry, EmptyNameStillGetsTheSuffix) {
    start_in_music_directory();
    open_playlist_name_entry();
    press_and_pass(BUTTON_START);
    EXPECT_STREQ(state.entry_text, ".m3u");
}

TEST_F(TextEntry, StartSearchesNarrowsTheListAndReturnsToTheBrowser) {
    start_in_music_directory();
    ASSERT_EQ(state.music_count, 2);
    // View 1 and cursor 1 are set so that the zeros expected after the search prove a reset. The
    // cursor could not stay at 1 anyway, with one song left.
    state.screen_view = 1;
    state.file_cursor = 1;
    state.dir_cursor = state.dir_count;
    open_search_entry();
    // "love": l (column 2, X), o (3, B), v (5, A), e (1, Y).
    state.key_column = 78;
    press_and_pass(BUTTON_X);
    press_and_pass(BUTTON_RIGHT);
    press_and_pass(BUTTON_B);
    press_and_pass(BUTTON_RIGHT);
    press_and_pass(BUTTON_RIGHT);
    press_and_pass(BUTTON_A);
    state.key_column = 39;
    press_and_pass(BUTTON_Y);
    ASSERT_STREQ(state.entry_text, "love");
    press_and_pass(BUTTON_START);
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_EQ(state.keyboard_shown, 0);
    EXPECT_EQ(state.screen_view, 0);
    EXPECT_EQ(state.file_cursor, 0);
    ASSERT_EQ(state.music_count, 1);
    EXPECT_STREQ(state.music_files.at(0), "love song.mp3");
    // The keyboard is gone from the screen: the bottom panel is back.
    EXPECT_FALSE(shows_sprite(sprite::keyboard_panel, 0, 207));
}

// Every search narrows the folder's (or the loaded playlist's) whole list, whatever an earlier
// search left of it. One that finds nothing leaves the list as it is and says so where
// "...SAVED..." goes.
TEST_F(TextEntry, EachSearchNarrowsTheWholeListAndNothingFoundIsSaid) {
    // Runs a whole one-letter search from the browser, with `column` as a number from 0 to 6. A
    // failed ASSERT here leaves only the lambda, and the test goes on.
    auto search = [this](int column, int button) {
        press_and_pass(BUTTON_SELECT);
        press_and_pass(BUTTON_Y);
        ASSERT_EQ(state.screen_mode, MODE_SEARCH_ENTRY);
        state.key_column = column * 39;
        press_and_pass(button);
        press_and_pass(BUTTON_START);
        ASSERT_EQ(state.screen_mode, MODE_BROWSER);
    };
    auto list = [] {
        std::vector<std::string> names;
        for (int i = 0; i < state.music_count; ++i) names.push_back(state.music_files.at(i));
        return names;
    };
    const Rgb red{248, 0, 0};
    for (bool playlist : {false, true}) {
        SCOPED_TRACE(playlist ? "a playlist loaded" : "a folder");
        for (const char* name : {"dawn.wav", "dusk.wav", "noon.wav"}) copy_fixture("loop_three_seconds.wav", name);
        std::vector<std::string> whole{"dawn.wav", "dusk.wav", "noon.wav"};
        if (playlist) {
            // The reverse of the folder's order, so comparing the lists also shows that the
            // playlist's order is kept.
            whole = {"noon.wav", "dusk.wav", "dawn.wav"};  // the temporary directory's name stays out
            std::string m3u = "##EXTM3U:\n";
            for (const std::string& p : whole) m3u += "#EXTINF:\n" + p + "\r\n";
            write_file("day.m3u", m3u);
        }
        start_loop();
        if (playlist) {
            press_and_pass(BUTTON_SELECT);
            press_and_pass(BUTTON_B);
            press_and_pass(BUTTON_B);
            ASSERT_EQ(state.playlist_loaded, 1);
        }
        ASSERT_EQ(list(), whole);
        search(6, BUTTON_A);  // "z"
        EXPECT_EQ(list(), whole) << "nothing found: the list stays";
        EXPECT_GT(count_colour(240, 104, 80, 14, red), 0) << "and says so";
        // Matches dawn and dusk. The red message of the failed search must be gone as well.
        search(0, BUTTON_X);  // "d"
        EXPECT_EQ(state.music_count, 2);
        EXPECT_EQ(count_colour(240, 104, 80, 14, red), 0);
        // Narrowing the last result, dawn and dusk, would find dawn alone; noon appears only if
        // the search starts from the whole list.
        search(3, BUTTON_A);  // "n": noon was not in the last result
        std::vector<std::string> with_n;
        // Filtering `whole` keeps its order: dawn, noon for the folder and noon, dawn for the
        // playlist.
        for (const std::string& e : whole)
            if (e.find("noon") != std::string::npos || e.find("dawn") != std::string::npos) with_n.push_back(e);
        EXPECT_EQ(list(), with_n);
        // Gives the second round a fresh fixture. The SetUp after the last round is matched by the
        // TearDown that the test framework runs itself.
        TearDown();
        SetUp();
    }
}

TEST_F(TextEntry, UpAndDownMoveTheListBehindTheKeyboard) {
    start_in_music_directory();
    open_search_entry();
    ASSERT_EQ(state.dir_cursor, 0);
    press_and_pass(BUTTON_DOWN);
    EXPECT_EQ(state.dir_cursor, 1);
    press_and_pass(BUTTON_UP);
    EXPECT_EQ(state.dir_cursor, 0);
    EXPECT_EQ(state.screen_mode, MODE_SEARCH_ENTRY);
    EXPECT_EQ(state.keyboard_shown, 1);
}

TEST_F(TextEntry, SelectRestoresTheScreenSetupOnlyAfterTheNameEntry) {
    start_in_music_directory();
    // Name entry, and name entry followed by the editor: the saved setting comes back.
    for (bool through_editor : {false, true}) {
        state.screen_setup = 3;
        open_playlist_name_entry();
        if (through_editor) press_and_pass(BUTTON_START);
        press_and_pass(BUTTON_SELECT);
        EXPECT_EQ(state.screen_setup, 3) << (through_editor ? "editor" : "name entry");
        EXPECT_EQ(state.screen_mode, MODE_BROWSER);
        EXPECT_EQ(state.keyboard_shown, 0);
    }
    // The search entry never forced the setting, so SELECT leaves it alone.
    state.screen_setup = 1;
    // The saved value differs from the current one, so a wrong restore would show as 2.
    state.saved_screen_setup = 2;
    open_search_entry();
    press_and_pass(BUTTON_SELECT);
    EXPECT_EQ(state.screen_setup, 1);
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_EQ(state.keyboard_shown, 0);
}

TEST_F(TextEntry, SelectListsTheDirectoryAgainUnlessAPlaylistIsLoaded) {
    start_in_music_directory();
    for (int loaded : {0, 1}) {
        // Only the flag is set; no playlist is read. It alone decides whether SELECT lists the
        // directory again.
        state.playlist_loaded = loaded;
        open_search_entry();
        // Puts a single made-up entry in the list as a marker: a new listing replaces it and
        // counts the two songs again, while with the flag set it must survive.
        state.music_count = 1;
        copy_text(state.music_files.slots[0], "/elsewhere/a.mp3");
        state.skin_browser_open = 1;
        press_and_pass(BUTTON_SELECT);
        EXPECT_EQ(state.skin_browser_open, 0);
        EXPECT_EQ(state.playlist_browser_open, 0);
        if (loaded) {
            EXPECT_EQ(state.music_count, 1);
            EXPECT_STREQ(state.music_files.at(0), "/elsewhere/a.mp3");
        } else {
            EXPECT_EQ(state.music_count, 2);
        }
    }
}
}  // namespace
