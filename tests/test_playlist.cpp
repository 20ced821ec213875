/*
 * Drives the playlist reader and its two writers over real files in a test directory and checks
 * the lists, flags and bytes they leave. Everything passes through the global `state`: a load
 * fills `music_files` and `playlist_info` side by side, `playlist_loaded` and `playlist_intact`
 * record whether that list may stand for the file, and a rewrite puts it back. Most tests
 * therefore write a file, load it, alter `state` by hand and then look at the disk. The screen
 * checks need a skin loaded beforehand. Failure is tested as closely as success: a refused load
 * leaves the old list, and a refused write leaves the old file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/playlist.h"
#include "library/scan.h"
#include "library/search.h"
#include "screen/text.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"
#include "tests/unprivileged.h"

namespace {
const std::string H = "##EXTM3U:\n";
const std::string I = "#EXTINF:\n";

// Only the first `music_count` slots are copied, so whatever an earlier, longer list left beyond
// them does not count.
std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (int i = 0; i < state.music_count; ++i) out.push_back(state.music_files.at(i));
    return out;
}

// Counted by `music_count` as well: slot i here belongs to slot i of `music_files`, and an entry
// without an information line holds an empty string.
std::vector<std::string> infos() {
    std::vector<std::string> out;
    for (int i = 0; i < state.music_count; ++i) out.push_back(state.playlist_info.at(i));
    return out;
}

// The way start-up reopens a playlist: by playlist_name.
void load_named(const char* name) {
    // `playlist_from_memory` serves for one load. It makes `load_playlist()` go by this name
    // instead of the picker's cursor, and it is back to 0 afterwards whether or not the file could
    // be opened.
    copy_text(state.playlist_name, name);
    state.playlist_from_memory = 1;
    load_playlist();
}

}  // namespace

class Playlist : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        copy_text(state.cwd_buffer, dir.c_str());  // what the scan leaves
    }
    void add_to_editor(const std::string& name) {
        // Entries are stored with their full path, and `append` raises `editor_count` itself.
        state.editor_entries.append(state.editor_count, (dir + "/" + name).c_str());
    }
};

// One playlist goes through its whole life: saved from the editor, picked from the browser,
// rewritten unchanged, then rewritten as its entries are removed one after another.
TEST_F(Playlist, SaveLoadAndRewriteRoundTrip) {
    load_builtin_skin();
    copy_text(state.editor_dir, dir.c_str());
    copy_text(state.entry_text, "party.m3u");
    for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) add_to_editor(name);
    ASSERT_TRUE(save_playlist());
    EXPECT_GT(changed_pixels(265, 104, 55, 14), 0);  // "...SAVED..."
    // The entry added last is written first: one, two, three go in, and the file lists three, two,
    // one.
    const std::string saved = H + I + dir + "/three.mp3\r\n" + I + dir + "/two.mp3\r\n" + I + dir + "/one.mp3\r\n";
    EXPECT_EQ(read_file("party.m3u"), saved);

    // Listed at once for the PLAYLIST BROWSER, the editor's directory being the one listed, and
    // picked there.
    ASSERT_EQ(state.playlist_count, 1);
    EXPECT_STREQ(state.playlist_files.at(0), "party.m3u");
    // With a second name in the list, cursor 0 has to pick the right one of two.
    state.playlist_files.append(state.playlist_count, "other.m3u");
    state.picker_cursor = 0;
    // Set away from 0 so that the check below proves the load moves the cursor back to the top.
    state.file_cursor = 2;
    load_playlist();
    EXPECT_EQ(paths(), (std::vector<std::string>{dir + "/three.mp3", dir + "/two.mp3", dir + "/one.mp3"}));
    EXPECT_EQ(infos(), (std::vector<std::string>{I, I, I}));
    EXPECT_EQ(state.playlist_loaded, 1);
    EXPECT_EQ(state.playlist_intact, 1);
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_STREQ(state.playlist_name, "party.m3u");
    EXPECT_EQ(std::string(state.playlist_dir), dir);
    EXPECT_EQ(std::string(state.playlist_path), dir + "/party.m3u");
    EXPECT_GT(changed_pixels(42, 7, 169, 10), 0);

    // Nothing has been removed yet, so the rewrite must reproduce the saved bytes exactly.
    ASSERT_TRUE(rewrite_playlist());
    EXPECT_EQ(read_file("party.m3u"), saved);

    // Removal marks a slot and does not close the gap. The rewrite leaves out the marked path
    // together with its information line, but the list in memory keeps its three slots, which is
    // why the other two entries are still found at 0 and 2 below.
    state.music_files.set(1, REMOVED_MARK);
    ASSERT_TRUE(rewrite_playlist());
    EXPECT_EQ(read_file("party.m3u"), H + I + dir + "/three.mp3\r\n" + I + dir + "/one.mp3\r\n");
    state.music_files.set(0, REMOVED_MARK);
    state.music_files.set(2, REMOVED_MARK);
    ASSERT_TRUE(rewrite_playlist());
    EXPECT_EQ(read_file("party.m3u"), H);
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"party.m3u"});  // no temporary file left
}

TEST_F(Playlist, SaveUsesEditorDirectoryAndTheNameAsTyped) {
    load_builtin_skin();
    make_dir("lists");
    copy_text(state.editor_dir, path("lists").c_str());
    // The name already ends in the extension twice; the writer must neither add another nor strip
    // one.
    copy_text(state.entry_text, "party.m3u.m3u");
    ASSERT_TRUE(save_playlist());
    EXPECT_EQ(read_file("lists/party.m3u.m3u"), H);  // an empty editor gives the header alone
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"lists"});
}

// Each row gives the bytes of a file and what must come out of them. Rows that read whole also go
// through two rewrites, to show that writing loses nothing.
TEST_F(Playlist, ReaderRules) {
    struct Row {
        const char* what;
        std::string bytes;
        std::vector<std::string> paths;
        std::vector<std::string> infos;
        // False when an entry was dropped, or an information line was dropped or cut. Losing blank
        // lines, a byte order mark or the header line does not count, nor does turning backslashes
        // into slashes.
        bool intact;
    };
    // A slot holds 255 characters. This path just fits; with one more it is dropped, and its
    // information line goes with it.
    const std::string p255(255, 'p');
    // 309 bytes with its line end, so only the first 255 are kept. The entry itself survives, but
    // the file no longer counts as read whole.
    const std::string long_info = "#EXTINF:" + std::string(300, 'i') + "\n";
    // Comment lines before a path are gathered into one slot. Three of 102 bytes each make 306, so
    // the cut at 255 falls in the third, after two whole lines (204 bytes) and 51 more.
    const std::string c100(100, 'c');
    // Strings holding a zero byte are built with an explicit length, since the literal would
    // otherwise end there. The byte order mark before "a.mp3" is a separate literal because the
    // hex escape would take the "a" as another digit.
    const Row rows[] = {
        {"empty file", "", {}, {}, true},
        {"header alone", H, {}, {}, true},
        {"header without line end", "##EXTM3U:", {}, {}, true},
        {"backslashes", H + I + "music\\rock\\a.mp3\r\n", {"music/rock/a.mp3"}, {I}, true},
        {"information line kept with its line end", H + "#EXTINF:1,x\r\n" + "a\r\n", {"a"}, {"#EXTINF:1,x\r\n"},
         true},
        {"first line of any length", "#" + std::string(1000, 'h') + "\n" + I + "a\r\n", {"a"}, {I}, true},
        {"a last line without line end", H + I + "a.mp3\r\n" + I + "b.mp3", {"a.mp3", "b.mp3"}, {I, I}, true},
        {"an information line after the last path", H + I + "a.mp3\r\n" + I, {"a.mp3"}, {I}, false},
        {"Latin-1 and UTF-8 names kept",
         H + I + "a.mp3\r\n" + I + "\xe9t\xe9.mp3\r\n" + "#EXTINF:c\n" + "\xc3\xa9t\xc3\xa9.mp3\r\n",
         {"a.mp3", "\xe9t\xe9.mp3", "\xc3\xa9t\xc3\xa9.mp3"}, {I, I, "#EXTINF:c\n"}, true},
        {"zero byte in a path", H + I + std::string("a\0b\r\n", 5) + "#EXTINF:c\n" + "c\r\n", {"c"}, {"#EXTINF:c\n"},
         false},
        {"zero byte first in a path", H + std::string("\0b\n", 3) + "c\n", {"c"}, {""}, false},
        {"LF alone ends a path too", H + "#EXTINF:1,a\n" + "song.mp3\n", {"song.mp3"}, {"#EXTINF:1,a\n"}, true},
        {"plain M3U: every line an entry", "#EXTM3U\na.mp3\nb.mp3\nc.mp3\nd.mp3\n", {"a.mp3", "b.mp3", "c.mp3", "d.mp3"},
         {"", "", "", ""}, true},
        {"plain M3U without a header", "/m/a.mp3\n/m/b.mp3\n", {"/m/a.mp3", "/m/b.mp3"}, {"", ""}, true},
        {"CR LF", "a.mp3\r\nb.mp3\r\n", {"a.mp3", "b.mp3"}, {"", ""}, true},
        {"CR alone", "#EXTM3U\ra.mp3\r#EXTINF:1,b\rb.mp3\r", {"a.mp3", "b.mp3"}, {"", "#EXTINF:1,b\r"}, true},
        {"only the first entry with an information line", "#EXTM3U\n#EXTINF:1,A\na\nb\nc\n", {"a", "b", "c"},
         {"#EXTINF:1,A\n", "", ""}, true},
        {"directives and blank lines are no entries", "#EXTM3U\n#PLAYLIST:Mix\n\n#EXTINF:10,A\na.mp3\n\n \t\nb.mp3\n",
         {"a.mp3", "b.mp3"}, {"#PLAYLIST:Mix\n#EXTINF:10,A\n", ""}, true},
        {"an indented directive", H + "\t\t#EXTINF:-1,x\r\n" + "a\r\n", {"a"}, {"\t\t#EXTINF:-1,x\r\n"}, true},
        {"an information line as the first line", "#EXTINF:0,Radio\n#EXTVLCOPT:no-video\nrtsp://x\n", {"rtsp://x"},
         {"#EXTINF:0,Radio\n#EXTVLCOPT:no-video\n"}, true},
        {"a byte order mark before the header", "\xEF\xBB\xBF#EXTM3U\r\nx:\\a.mp3\r\n", {"x:/a.mp3"}, {""}, true},
        {"a byte order mark before a path", "\xEF\xBB\xBF" "a.mp3\n", {"a.mp3"}, {""}, true},
        {"blank lines at the end", H + I + "a.mp3\n\n\n", {"a.mp3"}, {I}, true},
        {"an information line without its path", H + I + "\r\n", {}, {}, false},
        {"one character and LF", H + I + "x\n", {"x"}, {I}, true},
        {"path filling a slot", H + I + p255 + "\r\n", {p255}, {I}, true},
        {"path too long for a slot", H + "#EXTINF:1\n" + p255 + "p\r\n" + "#EXTINF:2\n" + "b\r\n", {"b"},
         {"#EXTINF:2\n"}, false},
        {"comments too long together for a slot", H + "#" + c100 + "\n#" + c100 + "\n#" + c100 + "\na\n", {"a"},
         {("#" + c100 + "\n#" + c100 + "\n#" + c100).substr(0, 255)}, false},
        {"information line too long", H + long_info + "a\r\n", {"a"}, {long_info.substr(0, 255)}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file("t.m3u", r.bytes);
        // Empties the list of the row before, so its entries cannot pass for this row's result.
        state.music_count = 0;
        // Preset to the opposite of what is expected, so the load has to set the flag itself in
        // either direction.
        state.playlist_intact = !r.intact;
        load_named("t.m3u");
        EXPECT_EQ(paths(), r.paths);
        EXPECT_EQ(infos(), r.infos);
        EXPECT_EQ(state.playlist_intact, r.intact ? 1 : 0);
        EXPECT_EQ(state.playlist_loaded, 1);
        EXPECT_EQ(state.playlist_from_memory, 0);
        // A list that was not read whole may not be written back, so there is no round trip to
        // check.
        if (!r.intact) continue;
        // Written back in this program's form it reads the same, and is written again byte for byte.
        ASSERT_TRUE(rewrite_playlist());
        // The first rewrite may differ from the row's bytes, for instance by gaining the header
        // line or CR LF after paths. Only from here on is the text expected to stay the same, so
        // the second rewrite is compared with this one.
        const std::string written = read_file("t.m3u");
        load_named("t.m3u");
        EXPECT_EQ(paths(), r.paths);
        // Entries that had no information line must still have none: the rewrite may not make one
        // up.
        EXPECT_EQ(infos(), r.infos);
        ASSERT_EQ(state.playlist_intact, 1);
        ASSERT_TRUE(rewrite_playlist());
        EXPECT_EQ(read_file("t.m3u"), written);
    }
}

// Entries are numbered from 0, so the last one kept is number 1999 in both rounds. A file that
// exactly fills the list is still whole; one with 100 entries more is cut off and must not be
// written back.
TEST_F(Playlist, ReadingStopsAtTheCapacity) {
    for (int pairs : {MUSIC_CAPACITY, MUSIC_CAPACITY + 100}) {
        SCOPED_TRACE(pairs);
        std::string bytes = H;
        for (int i = 0; i < pairs; ++i) bytes += "#EXTINF:" + std::to_string(i) + "\np" + std::to_string(i) + "\r\n";
        write_file("big.m3u", bytes);
        load_named("big.m3u");
        ASSERT_EQ(state.music_count, MUSIC_CAPACITY);
        EXPECT_STREQ(state.music_files.at(MUSIC_CAPACITY - 1), "p1999");
        EXPECT_STREQ(state.playlist_info.at(MUSIC_CAPACITY - 1), "#EXTINF:1999\n");
        EXPECT_EQ(state.playlist_intact, pairs == MUSIC_CAPACITY ? 1 : 0);
    }
}

TEST_F(Playlist, LoadThatCannotOpenChangesNothing) {
    load_builtin_skin();
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a plain
    // open would hang the test.
    ASSERT_EQ(mkfifo(path("pipe.m3u").c_str(), 0644), 0);  // must not block
    // A directory with a playlist's name: on Linux it can be opened for reading, so a successful
    // open does not prove there is a file to read.
    make_dir("folder.m3u");
    state.music_files.append(state.music_count, "a.mp3");
    state.music_files.append(state.music_count, "b.mp3");
    state.file_cursor = 1;
    copy_text(state.playlist_path, "old path");
    state.playlist_files.append(state.playlist_count, "folder.m3u");
    for (const char* name : {"missing.m3u", "pipe.m3u", "folder.m3u"}) {
        SCOPED_TRACE(name);
        load_named(name);
        EXPECT_EQ(paths(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
        EXPECT_EQ(state.file_cursor, 1);
        EXPECT_EQ(state.playlist_loaded, 0);
        EXPECT_STREQ(state.playlist_path, "old path");
        EXPECT_EQ(state.playlist_from_memory, 0);
        // The playlist line stays blank, as no playlist was taken up.
        EXPECT_TRUE(shows_background(42, 7, 169, 10));
    }
    // From the picker: a directory entry, and a cursor past the list.
    for (int cursor : {0, 1}) {
        // The flag was cleared by the failed loads, so the cursor decides now: 0 is the directory,
        // the only name listed, and 1 equals the count.
        state.picker_cursor = cursor;
        load_playlist();
        EXPECT_EQ(state.music_count, 2);
        EXPECT_EQ(state.playlist_loaded, 0);
    }
}

TEST_F(Playlist, RewriteRefusedUnlessTheListIsTheLoadedPlaylistReadWhole) {
    const std::string good = H + I + "/m/rock.mp3\r\n" + I + "/m/jazz.mp3\r\n";
    write_file("good.m3u", good);
    // The closing information line has no path after it, so this file loads with both entries but
    // not as whole.
    write_file("lossy.m3u", H + I + "/m/rock.mp3\r\n" + I + "/m/jazz.mp3\r\n" + "#EXTINF:1,end\n");
    struct Row {
        const char* what;
        const char* file;
        std::function<void()> after_load;
    };
    // Each step breaks the tie between list and file in its own way. The search, for one, keeps
    // only rock.mp3, and writing that list back would lose jazz.mp3 from the file.
    const Row rows[] = {
        {"a line after the last entry", "lossy.m3u", [] {}},
        {"a search narrowed the list", "good.m3u",
         [] {
             copy_text(state.entry_text, "rock");
             search_music();
         }},
        {"a scan replaced the list", "good.m3u", [] { scan_directory(); }},
        {"playlist mode ended", "good.m3u", [] { state.playlist_loaded = 0; }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string before = read_file(r.file);
        load_named(r.file);
        r.after_load();
        // Gives a rewrite something to change, so one that went ahead would show up in the file.
        state.music_files.set(0, REMOVED_MARK);
        EXPECT_FALSE(rewrite_playlist());
        EXPECT_EQ(read_file(r.file), before);
    }
    // A search that keeps every entry leaves the list the playlist's own.
    load_named("good.m3u");
    // Both paths contain this text, so the search drops nothing and the rewrite stays allowed.
    copy_text(state.entry_text, "/m/");
    search_music();
    state.music_files.set(0, REMOVED_MARK);
    EXPECT_TRUE(rewrite_playlist());
    EXPECT_EQ(read_file("good.m3u"), H + I + "/m/jazz.mp3\r\n");
}

TEST_F(Playlist, FailedWritesReportFailureAndKeepTheOldFile) {
    load_builtin_skin();
    copy_text(state.editor_dir, path("no such directory").c_str());
    copy_text(state.entry_text, "party.m3u");
    add_to_editor("one.mp3");
    EXPECT_FALSE(save_playlist());
    EXPECT_EQ(count_colour(240, 100, 80, 20, GREEN), 0);  // no "...SAVED..."
    EXPECT_GT(count_colour(265, 104, 55, 14, RED), 0);    // but the refusal

    // Without a directory the name alone would land in the root directory.
    state.editor_dir[0] = '\0';
    copy_text(state.entry_text, "vesperon-test-root.m3u");
    EXPECT_FALSE(save_playlist());
    // Looks at the root directory itself, because a run with root's rights could really create the
    // file there.
    EXPECT_NE(access("/vesperon-test-root.m3u", F_OK), 0);

    // Both flags are set by hand so that the refusal can only come from the directory that does
    // not exist, not from the checks on the list.
    state.playlist_loaded = 1;
    state.playlist_intact = 1;
    state.music_files.append(state.music_count, "a.mp3");
    copy_text(state.playlist_path, path("no such directory/x.m3u").c_str());
    EXPECT_FALSE(rewrite_playlist());
}

// Root writes anywhere; the child gives that right up so the directory's bits hold.
TEST_F(Playlist, WritersLeaveTheOldFileInAReadOnlyDirectory) {
    const std::string old = H + I + "/m/old.mp3\r\n";
    make_dir("ro");
    write_file("ro/party.m3u", old);
    ASSERT_EQ(chmod(path("ro").c_str(), 0555), 0);
    // The child must still be able to pass through the outer directory once it has given up root's
    // rights.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    // The block runs in a child process, so neither the lost rights nor the changes to `state`
    // reach the tests that follow. The exit code names the step that went wrong: 10 for the
    // rights, 11 for the save, 12 for the rewrite. 0 means both writers reported failure.
    EXPECT_EXIT(
        {
            if (!drop_root_rights()) _exit(10);
            copy_text(state.editor_dir, path("ro").c_str());
            copy_text(state.entry_text, "party.m3u");
            add_to_editor("new.mp3");
            if (save_playlist()) _exit(11);
            state.playlist_loaded = 1;
            state.playlist_intact = 1;
            state.music_files.append(state.music_count, "/m/new.mp3");
            state.playlist_info.set(0, I.c_str());
            copy_text(state.playlist_path, path("ro/party.m3u").c_str());
            if (rewrite_playlist()) _exit(12);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_file("ro/party.m3u"), old);
    // No half-written or temporary file may stay behind either.
    EXPECT_EQ(names_in(path("ro")), std::vector<std::string>{"party.m3u"});
}

TEST_F(Playlist, LineShowsThePathInTheTextColour) {
    load_builtin_skin();
    copy_text(state.playlist_path, "/card/music/a rather long playlist name.m3u");
    draw_playlist_line();
    Rgb c = text_colour_rgb();
    // Packs the colour as red, green, blue from the high byte down, the form it is compared with
    // in `pixel()`.
    uint32_t text = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
    int exact = 0;
    for (int y = 7; y < 17; ++y)
        for (int x = 46; x < 211; ++x) exact += pixel(x, y) == text;
    // Only exact matches count, so pixels of a mixed shade do not help; a handful is enough to
    // show the text was drawn in its colour.
    EXPECT_GT(exact, 10);
    copy_text(state.playlist_path, "");
    // Drawing an empty path must wipe the long name drawn before it, not merely add nothing.
    draw_playlist_line();
    EXPECT_TRUE(shows_background(42, 7, 169, 10));
}

TEST_F(Playlist, RealPlaylists) {
    // A user's playlist: LF line ends, UTF-8 paths, four blank lines at the end, which are no
    // entries. Read whole, so a removal rewrites it in this program's form and every other entry
    // reads back.
    copy_fixture("clementine_test.m3u", "clementine.m3u");
    load_named("clementine.m3u");
    ASSERT_EQ(state.music_count, 239);
    EXPECT_STREQ(state.music_files.at(0),
                 "/home/kadai/Music/COLLECTION/2003/Various Artists/Wolf's Rain O.S.T/20 - gravity.mp3");
    EXPECT_STREQ(state.playlist_info.at(0), "#EXTINF:203,gravity\n");
    // A raw byte of a UTF-8 name, to show that names are not converted on the way in.
    EXPECT_NE(strchr(state.music_files.at(1), '\xe5'), nullptr);
    // The last of the 239 entries is a real track, so the blank lines after it added nothing.
    EXPECT_NE(std::string(state.music_files.at(238)).find("/14 - "), std::string::npos);
    EXPECT_EQ(state.playlist_intact, 1);
    std::vector<std::string> kept = paths();
    std::vector<std::string> kept_infos = infos();
    // The expected lists lose the same entry that is marked as removed below.
    kept.erase(kept.begin() + 1);
    kept_infos.erase(kept_infos.begin() + 1);
    state.music_files.set(1, REMOVED_MARK);
    ASSERT_TRUE(rewrite_playlist());
    // `rfind` with position 0 tests for a prefix. The information line keeps the LF it was read
    // with, and the path follows directly.
    EXPECT_EQ(read_file("clementine.m3u").rfind(H + "#EXTINF:203,gravity\n/home/", 0), 0u);
    load_named("clementine.m3u");
    EXPECT_EQ(paths(), kept);
    EXPECT_EQ(infos(), kept_infos);
    EXPECT_EQ(state.playlist_intact, 1);

    // CR LF throughout: read whole, and written back byte for byte after the header line.
    copy_fixture("totem-pl-parser_O_G_Money_Snoop_Dogg.m3u", "web.m3u");
    std::string original = read_file("web.m3u");
    load_named("web.m3u");
    ASSERT_EQ(state.music_count, 1);
    EXPECT_EQ(std::string(state.music_files.at(0)),
              "http://media.ArtistServer.com/tracks/23985/21898/1/1/5e302b19727b666f5825/0/"
              "O_G_Money_-_Girl_Gotta_girlfriend_Feat_O_G_Money,_Snoop_Dogg.mp3");
    EXPECT_EQ(state.playlist_intact, 1);
    ASSERT_TRUE(rewrite_playlist());
    // The first line is replaced by the program's header; everything after the first LF must match
    // the original.
    EXPECT_EQ(read_file("web.m3u"), H + original.substr(original.find('\n') + 1));

    // Backslashes, LF line ends, and a last entry without an information line or a line end.
    copy_fixture("atl_playlist_fullPath.m3u", "atl.m3u");
    load_named("atl.m3u");
    EXPECT_EQ(paths(), (std::vector<std::string>{"local.MID", "$PATH/MP3/empty.mp3", "$NODISK_PATH/OGG/empty.ogg",
                                                 "http://uk3.internet-radio.com:8405/live"}));
    // The last entry must not inherit the information line of the one before it.
    EXPECT_EQ(state.playlist_info.at(3), std::string());
    EXPECT_EQ(state.playlist_intact, 1);

    // Plain lists, one path a line: LF, and a byte order mark with CR LF and Windows paths.
    copy_fixture("beets_playlist.m3u", "plain.m3u");
    load_named("plain.m3u");
    EXPECT_EQ(paths(), (std::vector<std::string>{"/This/is/a/path/to_a_file.mp3", "/This/is/another/path/to_a_file.mp3"}));
    EXPECT_EQ(state.playlist_intact, 1);
    copy_fixture("beets_playlist_windows.m3u8", "windows.m3u8");
    load_named("windows.m3u8");
    EXPECT_EQ(paths(), (std::vector<std::string>{"x:/This/is/\xc3\xa5/path/to_a_file.mp3",
                                                 "x:/This/is/another/path/t\xc3\xb6_a_file.mp3"}));
    EXPECT_EQ(state.playlist_intact, 1);

    // No header; directives between an information line and its path belong to that entry.
    copy_fixture("totem-pl-parser_radios-freebox.m3u", "radio.m3u");
    const std::string radio = read_file("radio.m3u");
    load_named("radio.m3u");
    ASSERT_EQ(state.music_count, 1);
    EXPECT_EQ(std::string(state.music_files.at(0)), "rtsp://mafreebox.freebox.fr/fbxtv_pub/stream?namespace=1&service=100004");
    // Everything before the address, the very first line included, belongs to the entry, so the
    // first line must not be skipped as if it were a header.
    EXPECT_EQ(std::string(state.playlist_info.at(0)), radio.substr(0, radio.find("rtsp:")));
    EXPECT_EQ(state.playlist_intact, 1);

    // A Latin-1 name is a name like any other.
    copy_fixture("mopidy_encoding-ext.m3u", "latin1.m3u");
    load_named("latin1.m3u");
    // These bytes are not valid UTF-8, yet they come through unchanged and the file still counts
    // as whole.
    EXPECT_EQ(paths(), std::vector<std::string>{"\xe6\xf8\xe5.mp3"});
    EXPECT_EQ(state.playlist_intact, 1);
}
