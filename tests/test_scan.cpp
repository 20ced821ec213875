/*
 * Checks how a directory becomes the player's folder, music, skin, playlist and picture lists, and
 * how moving between directories refreshes them. The tests create files in the fixture's
 * directory, which is also the working directory, then call scan_directory or drive the player
 * with start_loop, press and pass. Results are read back from the tables and counts in the shared
 * state, and in several tests from the pixels drawn. Files have to exist before the scan, and the
 * working directory belongs to the whole process, so a chdir affects the relative names used after
 * it. The unreadable-directory tests run their steps in child processes, because they give up
 * rights or expect the program to end.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "library/playlist.h"
#include "library/scan.h"
#include "screen/main_screen.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"
#include "tests/unprivileged.h"

namespace {
// Copies the first count names out of a fixed-capacity table, so that whole lists can be compared
// with ==. The caller passes the matching count from state, since slots past it may still hold
// older names.
template <int N>
std::vector<std::string> entries(const PathTable<N>& table, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(table.at(i));
    return out;
}

// Compares whole names, not parts of them: "song.mp3" is not found in a list that holds just
// "song.mp3.bak".
bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The directory stream's own order, "." and ".." left out.
std::vector<std::string> stream_order(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // When opendir fails, the condition gives a null pointer at once, so the result is an empty
    // list and readdir is not called.
    while (const dirent* e = d ? readdir(d) : nullptr)
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
}

// Keeps the input order, which lets the result stand as the expected list in stream order.
std::vector<std::string> keep_if(const std::vector<std::string>& names, const char* part) {
    std::vector<std::string> out;
    for (const auto& n : names)
        if (n.find(part) != std::string::npos) out.push_back(n);
    return out;
}

std::string working_directory() {
    char buf[4096];
    // getcwd fails in a directory that has been removed; the empty string then differs from any
    // real path it is compared with.
    return getcwd(buf, sizeof buf) ? buf : "";
}
}  // namespace

class Scan : public PlayerTest {};

// Each row names one entry and says which lists it must appear in. A name can land in several
// lists: "cover.jpg.m3u" is both a playlist and a picture. Being a directory does not keep
// "Live.mp3" out of the music either.
TEST_F(Scan, ClassifiesByCaseSensitiveSubstringAnywhereInTheName) {
    struct Row {
        const char* name;
        // Says what to create on disk, whereas the fields below it are the expected results, one
        // for each list.
        bool directory;
        bool dir, music, skin, playlist, picture;
    };
    const Row rows[] = {
        {"Song.MP3", false, false, false, false, false, false},
        {"song.mp3.bak", false, false, true, false, false, false},
        {"._song.mp3", false, false, true, false, false, false},
        {"Live.mp3", true, true, true, false, false, false},
        {"cover.jpg.m3u", false, false, false, false, true, true},
        {"a.ogg", false, false, true, false, false, false},
        {"b.mod", false, false, true, false, false, false},
        {"c.wav", false, false, true, false, false, false},
        {"d.flac", false, false, true, false, false, false},
        {"e.FLAC", false, false, false, false, false, false},
        {"f.opus", false, false, true, false, false, false},
        {"g.m4a", false, false, true, false, false, false},
        {"h.m4b", false, false, true, false, false, false},
        {"i.mp4", false, false, true, false, false, false},
        {"j.aac", false, false, true, false, false, false},
        {"k.M4A", false, false, false, false, false, false},
        {"l.wma", false, false, false, false, false, false},
        {"Blue.skin", false, false, false, true, false, false},
        {"x.skin.mp3", false, false, true, true, false, false},
        {"mix.m3u", false, false, false, false, true, false},
        {"pic.jpg", false, false, false, false, false, true},
        {"pic.JPG", false, false, false, false, false, false},
        {"pic.jpeg", false, false, false, false, false, true},
        {"pic.png", false, false, false, false, false, true},
        {"FOLDER.JPG", false, false, false, false, false, true},
        {"notes.txt", false, false, false, false, false, false},
        {".hidden", true, true, false, false, false, false},
        {"plain", true, true, false, false, false, false},
    };
    for (const Row& r : rows) {
        // The files are empty, so the expected lists can depend on the names and the file type but
        // not on any content.
        if (r.directory)
            make_dir(r.name);
        else
            write_file(r.name, "");
    }
    ASSERT_EQ(symlink("plain", path("link").c_str()), 0);             // followed: a directory
    ASSERT_EQ(symlink("nowhere", path("broken.mp3").c_str()), 0);   // failed status: not one
    // The values set here are not zero, so that the checks at the end show the scan resetting
    // them.
    state.file_cursor = 3;
    state.dir_cursor = 2;
    state.playlist_intact = 1;
    scan_directory();

    auto dirs = entries(state.dir_names, state.dir_count);
    auto music = entries(state.music_files, state.music_count);
    auto skins = entries(state.skin_files, state.skin_count);
    auto lists = entries(state.playlist_files, state.playlist_count);
    auto pics = entries(state.picture_files, state.picture_count);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(contains(dirs, r.name), r.dir);
        EXPECT_EQ(contains(music, r.name), r.music);
        EXPECT_EQ(contains(skins, r.name), r.skin);
        EXPECT_EQ(contains(lists, r.name), r.playlist);
        EXPECT_EQ(contains(pics, r.name), r.picture);
    }
    EXPECT_TRUE(contains(dirs, "link"));
    EXPECT_FALSE(contains(dirs, "broken.mp3"));
    // The link's target is missing, yet the entry still counts as music because of its name.
    EXPECT_TRUE(contains(music, "broken.mp3"));
    // The five are "..", "Live.mp3", ".hidden", "plain" and "link".
    EXPECT_EQ(dirs.size(), 5u);
    EXPECT_EQ(dirs[0], "..");
    // Thirteen rows are marked as music, and the link "broken.mp3" makes fourteen.
    EXPECT_EQ(music.size(), 14u);
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_EQ(state.dir_cursor, 0);
    EXPECT_EQ(state.playlist_intact, 0);
    EXPECT_EQ(std::string(state.current_dir), dir);
}

// Starts with counts left over as if from an earlier scan; a scan that appended to them instead of
// starting again from zero would fail here.
TEST_F(Scan, EmptyDirectoryListsOnlyTheParent) {
    state.music_count = 5;
    state.skin_count = 2;
    state.picture_count = 7;
    scan_directory();
    EXPECT_EQ(state.dir_count, 1);
    EXPECT_STREQ(state.dir_names.at(0), "..");
    EXPECT_EQ(state.music_count, 0);
    EXPECT_EQ(state.skin_count, 0);
    EXPECT_EQ(state.playlist_count, 0);
    EXPECT_EQ(state.picture_count, 0);
}

TEST_F(Scan, ParentComesFirstThenFoldersByNameAndTheOtherListsInStreamOrder) {
    for (int i = 0; i < 40; ++i) {
        // 7919 and 1000 share no factor, so the 40 numbers are distinct, and they come in a
        // scattered order: 0, 919, 838 and so on. The folders are thus not created in the order
        // they must be listed in.
        make_dir("d" + std::to_string(i * 7919 % 1000));
        write_file("s" + std::to_string(i) + ".skin", "");
        write_file("p" + std::to_string(i) + ".m3u", "");
        write_file("j" + std::to_string(i) + ".jpg", "");
    }
    scan_directory();
    auto stream = stream_order(dir);
    // The letter "d" occurs in none of the file names made above, so it picks out the folders
    // alone.
    auto expected_dirs = keep_if(stream, "d");
    // Compares the digits as numbers: "d28" goes before "d109", while a plain string comparison
    // would put "d109" first.
    std::sort(expected_dirs.begin(), expected_dirs.end(),
              [](const std::string& a, const std::string& b) { return std::stoi(a.substr(1)) < std::stoi(b.substr(1)); });
    expected_dirs.insert(expected_dirs.begin(), "..");
    EXPECT_EQ(entries(state.dir_names, state.dir_count), expected_dirs);
    // Holds as long as nothing changes the directory between the scan and stream_order, which
    // reads it a second time.
    EXPECT_EQ(entries(state.skin_files, state.skin_count), keep_if(stream, ".skin"));
    EXPECT_EQ(entries(state.playlist_files, state.playlist_count), keep_if(stream, ".m3u"));
    EXPECT_EQ(entries(state.picture_files, state.picture_count), keep_if(stream, ".jpg"));
}

// Folders are listed by name as people read names, ".." first, whatever order the directory
// keeps them in; the list on screen shows them so.
TEST_F(Scan, TheListShowsTheFoldersByName) {
    struct Case {
        const char* what;
        std::vector<std::string> made;  // in this order
        std::vector<std::string> listed;
    };
    // In the second case byte order would give "Sub 1", "Sub 10", "Sub 212", and in the third it
    // would put the capitals ahead of "alpha 2" and "beta". Both lists therefore fail under a
    // plain strcmp sort.
    const Case cases[] = {
        {"the demo's folders", {"Tidepool", "Caf\xc3\xa9 Lumi\xc3\xa8re", "Night Ferry", "Evening Set"},
         {"Caf\xc3\xa9 Lumi\xc3\xa8re", "Evening Set", "Night Ferry", "Tidepool"}},
        {"numbers by value", {"Sub 81", "Sub 274", "Sub 212", "Sub 9", "Sub 10", "Sub 1"},
         {"Sub 1", "Sub 9", "Sub 10", "Sub 81", "Sub 212", "Sub 274"}},
        {"letters without case", {"beta", "Alpha", "gamma", "Delta", "alpha 2"}, {"Alpha", "alpha 2", "beta", "Delta", "gamma"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : c.made) make_dir(name);
        start_loop();
        pass();
        std::vector<std::string> listed = c.listed;
        listed.insert(listed.begin(), "..");
        EXPECT_EQ(entries(state.dir_names, state.dir_count), listed);
        const Rgb list = list_colour_rgb();
        // The compared area runs from y 17 to 172, well below the last of at most six folders,
        // whose text starts at y 108. An extra row under the list would therefore show up as a
        // difference.
        EXPECT_TRUE(region_matches(0, 17, 320, 155, [&] {
            draw_sprite(sprite::icon_up, 4, 20);
            draw_text_14(state.screen, "..(Up)", 22, 19, RED.r, RED.g, RED.b);
            for (size_t i = 0; i < c.listed.size(); ++i) {
                // Rows are 15 pixels apart: the first folder has its text at y 33 and its icon at
                // y 35, the second at 48 and 50.
                const int row_y = 45 + 15 * static_cast<int>(i);
                draw_text_14(state.screen, c.listed[i].c_str(), 22, row_y - 12, list.r, list.g, list.b);
                draw_sprite(sprite::icon_folder, 4, row_y - 10);
            }
        }));
        // Starts each case on a fixture set up anew; folders left from the case before would
        // otherwise join the expected list.
        TearDown();
        SetUp();
    }
}

// The rows fit the first byte, folded to upper case, times 10000, plus 140 times the second byte,
// plus the third. For "abc.mp3" that is 65 * 10000 + 140 * 98 + 99 = 663819. The second byte is
// not folded, so "aBc.mp3" gets 140 * 66 instead and ends at 659339. Missing bytes count as zero,
// and bytes above 127 count as unsigned: \xe9 folds to 201.
TEST_F(Scan, SortKeyFoldsOnlyTheFirstCharacter) {
    struct Row {
        const char* name;
        int32_t key;
    };
    const Row rows[] = {
        {"abc.mp3", 663819},     {"Abc.mp3", 663819},     {"aBc.mp3", 659339},
        {"B1 intro.mp3", 666892}, {"Az.mp3", 667126},      {"{x", 910000 + 140 * 'x'},
        {"[x", 910000 + 140 * 'x'}, {"\xe9t\xe9", 2010000 + 140 * 't' + 0xe9}, {"", 0},
        {"a", 650000},           {"ab", 663720},
    };
    for (const Row& r : rows) EXPECT_EQ(sort_key(r.name), r.key) << r.name;
}

// The second byte can outweigh the first letter: "Az.mp3" has key 667126 and "B1 intro.mp3" has
// 666892, so the B name comes first. The "Track" names share one key, as their first three bytes
// agree once the first is folded, and so name order decides among them.
TEST_F(Scan, MusicIsInKeyOrderWithEqualKeysByWholeName) {
    for (const char* name : {"Az.mp3", "abc.mp3", "B1 intro.mp3", "Abc.mp3", "aBc.mp3", "Zed.ogg", "0.wav", "Ba.flac",
                             "Track 24.mp3", "Track 26.mp3", "Track 49.mp3", "Track 23.mp3", "Track 03.mp3",
                             "Track 3 live.mp3", "track 10.mp3", "Track 2.mp3"})
        write_file(name, "");
    start_loop();
    // "Track 3 live.mp3" precedes "Track 03.mp3" because both numbers are 3 and the next character
    // decides, a space (32) before a dot (46). The leading zero matters just when nothing else
    // differs.
    std::vector<std::string> expected{"0.wav",        "aBc.mp3",          "Abc.mp3",      "abc.mp3",
                                      "B1 intro.mp3", "Az.mp3",           "Ba.flac",      "Track 2.mp3",
                                      "Track 3 live.mp3", "Track 03.mp3", "track 10.mp3", "Track 23.mp3",
                                      "Track 24.mp3", "Track 26.mp3",     "Track 49.mp3", "Zed.ogg"};
    EXPECT_EQ(entries(state.music_files, state.music_count), expected);
}

// Case and leading zeros break ties: "Song b" follows "song A" because b follows a, and only for
// "song" against "Song" does the capital decide. The 20-digit number is larger than 64 bits can
// hold, so numbers have to be compared without converting them to an integer.
TEST_F(Scan, NameOrderFoldsLettersAndReadsNumbers) {
    struct Row {
        const char* a;
        const char* b;
        int sign;
    };
    const Row rows[] = {
        {"Track 3", "Track 23", -1}, {"Track 03", "Track 3", -1}, {"Track 003", "Track 03", -1},
        {"a2b10", "a2b9", 1},        {"song", "Song", 1},         {"Song b", "song A", 1},
        {"x", "x1", -1},             {"x 9", "x a", -1},          {"99999999999999999999", "100000000000000000000", -1},
        {"same", "same", 0},         {"\xe9", "z", 1},
    };
    for (const Row& r : rows) {
        const int got = name_order(r.a, r.b);
        // Reduces the result to -1, 0 or 1, since just the sign matters.
        EXPECT_EQ((got > 0) - (got < 0), r.sign) << r.a << " / " << r.b;
        // Swapping the arguments must flip the sign; a sort needs this to give a consistent order.
        const int back = name_order(r.b, r.a);
        EXPECT_EQ((back > 0) - (back < 0), -r.sign) << r.b << " / " << r.a;
    }
}

// Any list comes out in key order, equal keys in name order, each information line with its
// entry, nothing lost or doubled.
TEST_F(Scan, SortOrdersByKeyThenByName) {
    // The fixed seed makes each run produce the same names, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    // Written as single characters rather than a string, so there is no closing zero byte and
    // sizeof gives exactly the 10 choices. Pairs such as a and A, or [ and {, fold to the same key
    // as first characters, which makes equal keys frequent.
    const char alphabet[] = {'a', 'A', 'b', 'B', '[', '{', '1', ' ', '\xe9', '~'};
    for (int round = 0; round < 300; ++round) {
        // The first round fills the table to its capacity; the later ones use 0 to 69 entries, so
        // empty and single-entry lists can come up too.
        int n = round == 0 ? MUSIC_CAPACITY : static_cast<int>(rng() % 70);
        std::vector<std::string> names;
        for (int i = 0; i < n; ++i) {
            std::string name;
            int len = static_cast<int>(rng() % 5);
            for (int c = 0; c < len; ++c) name += alphabet[rng() % sizeof alphabet];
            name += "#" + std::to_string(i);  // no two names alike
            names.push_back(name);
        }
        state.music_count = n;
        for (int i = 0; i < n; ++i) {
            state.music_files.set(i, names[i].c_str());
            // Ties each information line to its name, so that a sort moving one table without the
            // other is caught below.
            state.playlist_info.set(i, ("info of " + names[i]).c_str());
        }
        sort_music();
        std::vector<std::string> sorted = entries(state.music_files, n);
        for (int i = 0; i + 1 < n; ++i) {
            const char* a = sorted[i].c_str();
            const char* b = sorted[i + 1].c_str();
            ASSERT_LE(sort_key(a), sort_key(b)) << "round " << round;
            if (sort_key(a) == sort_key(b)) {
                // Strictly less is right here, because the "#" and number at the end make each
                // name unique and name_order must not return 0.
                ASSERT_LT(name_order(a, b), 0) << a << " / " << b;
            }
        }
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(std::string(state.playlist_info.at(i)), "info of " + sorted[i]) << "round " << round;
        // Sorting both lists the same way leaves a comparison of contents alone, which catches an
        // entry lost or doubled.
        std::sort(sorted.begin(), sorted.end());
        std::sort(names.begin(), names.end());
        ASSERT_EQ(sorted, names) << "round " << round;
    }
}

TEST_F(Scan, FullListsTakeNoMore) {
    // Together with ".." these folders have to be enough to fill DIR_CAPACITY; if that constant
    // grows beyond 261, the number here must grow too.
    for (int i = 0; i < 260; ++i) make_dir("dir" + std::to_string(i));
    // Each name lands in two lists: music and picture, skin and playlist.
    for (int i = 0; i < MUSIC_CAPACITY + 10; ++i) write_file("t" + std::to_string(i) + ".mp3.jpg", "");
    for (int i = 0; i < SMALL_LIST_CAPACITY + 5; ++i) write_file("s" + std::to_string(i) + ".skin.m3u", "");
    scan_directory();
    EXPECT_EQ(state.dir_count, DIR_CAPACITY);
    EXPECT_EQ(state.music_count, MUSIC_CAPACITY);
    EXPECT_EQ(state.picture_count, MUSIC_CAPACITY);
    EXPECT_EQ(state.skin_count, SMALL_LIST_CAPACITY);
    EXPECT_EQ(state.playlist_count, SMALL_LIST_CAPACITY);
    EXPECT_STREQ(state.dir_names.at(0), "..");
    auto dirs = entries(state.dir_names, state.dir_count);
    // Leaves ".." in front and brings equal names side by side, which std::unique needs to find
    // duplicates.
    std::sort(dirs.begin() + 1, dirs.end());
    EXPECT_EQ(std::unique(dirs.begin(), dirs.end()), dirs.end());
    for (int i = 1; i < state.dir_count; ++i) EXPECT_EQ(state.dir_names.at(i)[0], 'd');
    for (int i = 0; i < state.music_count; ++i) {
        ASSERT_NE(strstr(state.music_files.at(i), ".mp3.jpg"), nullptr) << i;
        if (i > 0) {
            ASSERT_LE(sort_key(state.music_files.at(i - 1)), sort_key(state.music_files.at(i)));
        }
    }
}

// Off the card every path shows, the shortest too.
TEST_F(Scan, PathLineShowsTheRootDirectory) {
    load_builtin_skin();
    ASSERT_EQ(chdir("/"), 0);
    // Returns true when the directory could be read; the unreadable case further down expects
    // false.
    ASSERT_TRUE(rescan_directory());
    EXPECT_STREQ(state.current_dir, "/");
    Rgb c = text_colour_rgb();
    EXPECT_GT(changed_pixels(25, 0, 185, 8), 0);
    // The text starts two pixels above the top edge of the screen, so its upper rows are cut off.
    EXPECT_TRUE(region_matches(25, 0, 185, 8, [c] { draw_text_9(state.screen, "/", 46, -2, c.r, c.g, c.b); }));
}

// The path is wider than its field here ("speron-test.XXXXXX/Music/Evening Set"): the frame and
// the VOLUME label right of it stay as they are, in it and after going back up.
TEST_F(Scan, LongPathLineStaysInItsField) {
    make_dir("Music");
    make_dir("Music/Evening Set"); 
    load_builtin_skin();
    ASSERT_EQ(chdir("Music"), 0);
    scan_directory();
    ASSERT_TRUE(enter_directory("Evening Set"));
    // The field covers x 25 to 210. This looks at its last 20 pixels, which shows that the path is
    // long enough for the next check to mean something.
    EXPECT_GT(changed_pixels(190, 0, 20, 8), 0);  // the text reaches the end of the field
    EXPECT_TRUE(shows_background(210, 0, 110, 8));
    ASSERT_TRUE(enter_directory(".."));
    EXPECT_TRUE(shows_background(210, 0, 110, 8));
}

TEST_F(Scan, EnteringDirectories) {
    make_dir("sub");
    write_file("sub/a.mp3", "");
    write_file("top.mp3", "");
    scan_directory();
    // Moves the cursors off zero so that the checks after entering show them being reset.
    state.file_cursor = 1;
    state.dir_cursor = 1;

    EXPECT_TRUE(enter_directory("sub"));
    EXPECT_EQ(working_directory(), dir + "/sub");
    EXPECT_EQ(std::string(state.current_dir), dir + "/sub");
    EXPECT_EQ(entries(state.dir_names, state.dir_count), std::vector<std::string>{".."});
    EXPECT_EQ(entries(state.music_files, state.music_count), std::vector<std::string>{"a.mp3"});
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_EQ(state.dir_cursor, 0);

    EXPECT_TRUE(enter_directory(".."));
    EXPECT_EQ(working_directory(), dir);

    // A change that fails lists the same directory again.
    state.music_count = 0;
    // The count was zeroed just before, so finding "top.mp3" again shows that the failed change
    // really listed the directory anew.
    EXPECT_FALSE(enter_directory("missing"));
    EXPECT_EQ(working_directory(), dir);
    EXPECT_EQ(entries(state.music_files, state.music_count), std::vector<std::string>{"top.mp3"});
}

// A folder removed while it is shown (with the one above it) lists as nothing, not even "..":
// the player refuses a search there, leaving the list as it was, and ".." leads up to the
// nearest folder that is still there, shown with its own list and "..(Up)".
TEST_F(Scan, RemovedFolderLeadsUpToTheNearestFolderLeft) {
    make_dir("gone");
    make_dir("gone/deep");
    write_file("gone/deep/lost.mp3", "");
    write_file("kept.mp3", "");
    start_loop();
    pass();
    // Goes down two levels, into "gone" and then "deep"; at each level the single subfolder sits
    // at index 1.
    for (int i = 0; i < 2; ++i) {
        state.dir_cursor = 1;  // the one folder after ".."
        press(BUTTON_B);
        pass();
    }
    ASSERT_EQ(std::string(state.current_dir), dir + "/gone/deep");
    // Removal runs from the inside out because rmdir takes only empty directories. The process
    // stays in the removed folder, which no longer has a path.
    ASSERT_EQ(unlink(path("gone/deep/lost.mp3").c_str()), 0);
    ASSERT_EQ(rmdir(path("gone/deep").c_str()), 0);
    ASSERT_EQ(rmdir(path("gone").c_str()), 0);

    ShownFrame frame;
    auto shows_refused = [&frame] {
        // The message is right-aligned to x 318, so its measured width gives the left edge of the
        // area to compare.
        const int w = text_width(state.font_11, "REFUSED");
        return frame.region_matches(318 - w, 104, w, 14, [] { show_refused(); });
    };
    for (int button : {BUTTON_SELECT, BUTTON_Y, BUTTON_X, BUTTON_START}) {  // a search for "d"
        press(button);
        pass();
    }
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_EQ(entries(state.dir_names, state.dir_count), std::vector<std::string>{".."});
    // "lost.mp3" is already deleted; its presence shows that the refused search left the old list
    // alone.
    EXPECT_EQ(entries(state.music_files, state.music_count), std::vector<std::string>{"lost.mp3"});
    EXPECT_TRUE(shows_refused());

    state.dir_cursor = 0;
    press(BUTTON_B);
    pass();
    // One press climbs two levels, because "gone" was removed along with "gone/deep".
    EXPECT_EQ(working_directory(), dir);
    EXPECT_EQ(std::string(state.current_dir), dir);
    EXPECT_EQ(entries(state.music_files, state.music_count), std::vector<std::string>{"kept.mp3"});
    EXPECT_TRUE(shows_refused());
    const Rgb list = list_colour_rgb();
    // The fixture's directory has no folders left, so the first file takes the row right below
    // "..(Up)".
    EXPECT_TRUE(frame.region_matches(0, 17, 320, 40, [&] {
        draw_sprite(sprite::icon_up, 4, 20);
        draw_text_14(state.screen, "..(Up)", 22, 19, RED.r, RED.g, RED.b);
        draw_text_14(state.screen, list_entry_text("kept.mp3"), 4, 33, list.r, list.g, list.b);
    }));
}

// Root reads every directory; the children below give that right up first. The message says
// what the player does instead of reading the directory, and the player goes on.
TEST_F(Scan, UnreadableDirectoryWhileBrowsingGoesBackToThePreviousOne) {
    make_dir("locked");
    write_file("keep.mp3", "");
    // Mode 0311 lets others enter the directory but not read its names, so chdir succeeds and
    // opendir fails. The mode on the parent lets the second user reach and list it.
    ASSERT_EQ(chmod(path("locked").c_str(), 0311), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    SecondUserAssetsTakenAway assets;
    // Each exit code from 10 to 16 marks the step that failed, and 0 means the child got through.
    // Changes to state and the working directory stay in the child. The pattern is anchored at
    // both ends, so the two messages must be the whole output, in this order.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the message goes to standard output; let the check see it
            // The second user's assets go to a /tmp of the child's own, where the machine allows
            // it; the test's directory is entered again there.
            private_tmp(dir);
            if (chdir(dir.c_str()) != 0 || !drop_root_rights()) _exit(10);
            start_loop();
            state.dir_cursor = 1;
            if (strcmp(state.dir_names.at(1), "locked") != 0) _exit(11);
            press(BUTTON_B);
            pass();
            if (working_directory() != dir) _exit(12);
            if (state.music_count != 1 || strcmp(state.music_files.at(0), "keep.mp3") != 0) _exit(13);
            if (!contains(entries(state.dir_names, state.dir_count), "locked")) _exit(14);
            // Listing where there is nothing to read still offers the way up.
            if (chdir("locked") != 0 || rescan_directory()) _exit(15);
            if (state.dir_count != 1 || strcmp(state.dir_names.at(0), "..") != 0 || state.music_count != 0)
                _exit(16);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^opendir\\(\\) failure; listing the previous directory again\n"
        "opendir\\(\\) failure; listing only the parent directory\n$");
}

// At the start there is no previous directory to return to, so a failed opendir ends the program
// with status 1 instead of listing something else.
TEST_F(Scan, UnreadableStartDirectoryEndsTheProgram) {
    make_dir("locked");
    ASSERT_EQ(chmod(path("locked").c_str(), 0311), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // If scan_directory returned, the child would reach _exit(0) and fail the check for status 1;
    // 10 means that the setup itself failed.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            if (!drop_root_rights() || chdir("locked") != 0) _exit(10);
            scan_directory();
            _exit(0);
        },
        ::testing::ExitedWithCode(1), "^opendir\\(\\) failure; terminating$");
}
