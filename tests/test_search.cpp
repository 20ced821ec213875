#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "library/search.h"
#include "playback/track_start.h"
#include "tests/harness.h"

namespace {
// A field of `width` bytes: the text, then zero bytes (none when the text fills it).
std::string field(const std::string& text, size_t width) { return text + std::string(width - text.size(), '\0'); }

// Some audio-like bytes followed by a 128-byte ID3v1 block.
std::string tagged(const std::string& title, const std::string& artist = "", const std::string& album = "",
                   const std::string& year = "", const std::string& comment = "", int genre = 255,
                   const std::string& magic = "TAG") {
    return std::string(300, '\x55') + magic + field(title, 30) + field(artist, 30) + field(album, 30) +
           field(year, 4) + field(comment, 30) + std::string(1, static_cast<char>(genre));
}

void set_list(const std::vector<std::string>& names) {
    state.music_count = 0;
    for (const auto& n : names) state.music_files.append(state.music_count, n.c_str());
}

std::vector<std::string> list() {
    std::vector<std::string> out;
    for (int i = 0; i < state.music_count; ++i) out.push_back(state.music_files.at(i));
    return out;
}

// The entries found; none when the search found nothing, which leaves the list whole.
std::vector<std::string> search(const std::string& key) {
    const std::vector<std::string> before = list();
    copy_text(state.entry_text, key.c_str());
    const int found = search_music();
    EXPECT_EQ(found, found > 0 ? state.music_count : 0);
    if (found > 0) return list();
    EXPECT_EQ(list(), before) << "nothing found: the list stays whole";
    return {};
}
}  // namespace

class Search : public PlayerTest {};

TEST_F(Search, FindNoCaseFoldsOnlyPlainLetters) {
    struct Row {
        const char* text;
        const char* key;
        int at;  // -1: not found
    };
    const Row rows[] = {
        {"Love Song.mp3", "love", 0},
        {"xLOVE", "love", 1},
        {"Mississippi", "SSIP", 5},
        {"aab", "ab", 1},
        {"abc", "", 0},
        {"", "", 0},
        {"", "a", -1},
        {"ab", "abc", -1},
        {"a[b", "A{B", -1},           // only a-z fold: [ and { stay apart
        {"\xe9t\xe9", "\xc9T", -1},   // nor do Latin-1 letters
        {"\xe9t\xe9", "\xe9T", 0},
        {"track 01", "K 0", 4},
    };
    for (const Row& r : rows) {
        const char* found = find_no_case(r.text, r.key);
        EXPECT_EQ(found ? found - r.text : -1, r.at) << r.text << " / " << r.key;
    }
}

TEST_F(Search, MatchesByNameThenByTagFieldsInListOrder) {
    state.genre_names.set(17, "Rock");
    write_file("Love Song.mp3", "");
    write_file("track01.mp3", tagged("Lovely Day"));
    write_file("track02.mp3", std::string(400, 'x'));
    write_file("by artist.mp3", tagged("x", "Glove Puppets"));
    write_file("by album.mp3", tagged("x", "y", "Clove Hitch"));
    write_file("by year.mp3", tagged("x", "y", "z", "love"));
    write_file("by comment.mp3", tagged("x", "y", "z", "1999", "i LOVE it"));
    write_file("small tag.mp3", tagged("love", "y", "z", "1999", "", 0, "tag"));
    write_file("short.mp3", "TAGlove");  // under 128 bytes: no tag
    write_file("genre17.mp3", tagged("x", "y", "z", "1999", "", 17));
    write_file("no genre.mp3", tagged("x", "y", "z", "1999", "", 255));
    const std::vector<std::string> all{"track02.mp3", "by comment.mp3", "Love Song.mp3", "by year.mp3",
                                       "by album.mp3", "small tag.mp3", "short.mp3", "by artist.mp3",
                                       "track01.mp3", "missing.mp3", "genre17.mp3", "no genre.mp3"};
    set_list(all);
    EXPECT_EQ(search("love"), (std::vector<std::string>{"by comment.mp3", "Love Song.mp3", "by album.mp3",
                                                        "by artist.mp3", "track01.mp3"}));
    set_list(all);
    EXPECT_EQ(search("ROCK"), (std::vector<std::string>{"genre17.mp3"}));
}

TEST_F(Search, GenreIsMatchedByItsName) {
    state.genre_names.set(17, "Rock");
    write_file("a.mp3", tagged("x", "y", "z", "1999", "", 17));
    write_file("b.mp3", tagged("x", "y", "z", "1999", "", 255));
    write_file("c.mp3", tagged("x", "y", "z", "1999", "", 90));
    struct Row {
        const char* key;
        std::vector<std::string> kept;
    };
    const Row rows[] = {
        {"rock", {"a.mp3"}},
        {"oc", {"a.mp3"}},
        {"17", {}},  // the number itself is not text of the tag
        {"x", {"a.mp3", "b.mp3", "c.mp3"}},
    };
    for (const Row& r : rows) {
        set_list({"a.mp3", "b.mp3", "c.mp3"});
        EXPECT_EQ(search(r.key), r.kept) << r.key;
    }
}

TEST_F(Search, FullWidthFieldsAreReadWholeButNotRunTogether) {
    const std::string title30 = "aaaaaaaaaaaaaaaaaaaaaaaaaaaxyz";
    write_file("t.mp3", tagged(title30, "cdefg"));
    write_file("spaces.mp3", tagged("x", "Auth" + std::string(26, ' ')));
    struct Row {
        const char* key;
        bool kept;
    };
    const Row rows[] = {{"axyz", true}, {"XYZ", true}, {"xyzcd", false}, {"cdefg", true}};
    for (const Row& r : rows) {
        set_list({"t.mp3"});
        EXPECT_EQ(search(r.key).size(), r.kept ? 1u : 0u) << r.key;
    }
    // Padding spaces are text like any other.
    set_list({"spaces.mp3"});
    EXPECT_EQ(search("auth  ").size(), 1u);
}

TEST_F(Search, EmptyKeyKeepsEverythingWithoutOpeningFiles) {
    // Nothing by these names exists, and a FIFO would block if opened.
    ASSERT_EQ(mkfifo(path("pipe.mp3").c_str(), 0644), 0);
    std::vector<std::string> names{"pipe.mp3", "gone.mp3", "/nowhere/x.ogg"};
    set_list(names);
    state.playlist_intact = 1;
    EXPECT_EQ(search(""), names);
    EXPECT_EQ(state.playlist_intact, 1);
}

TEST_F(Search, OnlyRegularFilesAreOpened) {
    ASSERT_EQ(mkfifo(path("pipe.mp3").c_str(), 0644), 0);
    make_dir("folder.mp3");
    write_file("plain.mp3", tagged("needle"));
    set_list({"pipe.mp3", "folder.mp3", "plain.mp3"});
    EXPECT_EQ(search("needle"), std::vector<std::string>{"plain.mp3"});
}

TEST_F(Search, PlaylistPathsMatchByDirectoryAndCarryTheirInformationLines) {
    const std::vector<std::string> paths{"/card/Rock/a.mp3", "/card/Jazz/b.mp3", "/card/rock/c.mp3", "/card/Pop/d.mp3"};
    set_list(paths);
    for (int i = 0; i < 4; ++i) state.playlist_info.set(i, ("#EXTINF:" + std::to_string(i) + "\n").c_str());
    state.playlist_intact = 1;
    EXPECT_EQ(search("rock"), (std::vector<std::string>{"/card/Rock/a.mp3", "/card/rock/c.mp3"}));
    EXPECT_STREQ(state.playlist_info.at(0), "#EXTINF:0\n");
    EXPECT_STREQ(state.playlist_info.at(1), "#EXTINF:2\n");
    EXPECT_EQ(state.playlist_intact, 0);
    // Slots past the new end keep what they held.
    EXPECT_STREQ(state.music_files.at(2), "/card/rock/c.mp3");
    EXPECT_STREQ(state.music_files.at(3), "/card/Pop/d.mp3");
}

TEST_F(Search, FullListOfUnmatchedNames) {
    for (int i = 0; i < MUSIC_CAPACITY; ++i) {
        std::string name = "f" + std::to_string(i) + ".mp3";
        if (i % 500 == 7) write_file(name, tagged("the needle"));
        state.music_files.set(i, name.c_str());
    }
    state.music_count = MUSIC_CAPACITY;
    EXPECT_EQ(search("needle"), (std::vector<std::string>{"f7.mp3", "f507.mp3", "f1007.mp3", "f1507.mp3"}));
}

TEST_F(Search, RealTags) {
    state.genre_names.set(13, "Pop");
    state.genre_names.set(50, "Darkwave");
    copy_fixture("mutagen_silence-44-s-v1.mp3", "one.mp3");      // Silence / piman / Quod Libet Test Data
    copy_fixture("mutagen_97-unknown-23-update.mp3", "two.mp3");  // 30-byte title and artist, no zero byte
    copy_fixture("taglib_rare_frames.mp3", "three.mp3");          // empty texts, comment of zeros, Pop
    struct Row {
        const char* key;
        std::vector<std::string> kept;
    };
    const Row rows[] = {
        {"piman", {"one.mp3"}},
        {"libet test", {"one.mp3"}},
        {"darkwave", {"one.mp3"}},
        {"2004", {}},
        {"a vvvvvv", {"two.mp3"}},
        {"vvvvvvaaa", {}},
        {"pop", {"three.mp3"}},
        {"00000000 0", {}},  // the ID3v1 comment gives way to the ID3v2 tag's
        {"a comment", {"three.mp3"}},
    };
    for (const Row& r : rows) {
        set_list({"one.mp3", "two.mp3", "three.mp3"});
        EXPECT_EQ(search(r.key), r.kept) << r.key;
    }
}

TEST_F(Search, OtherTagsAreSearchedAndTakeThePlaceOfId3v1Fields) {
    fill_genre_names();
    copy_fixture("id3v24_utf8_cover.mp3", "a.mp3");          // ID3v2.4: Jóga / Björk / Homogenic
    copy_fixture("vorbis_tagged.ogg", "b.ogg");              // Vorbis comments: Ogg Artist / Ogg Album
    copy_fixture("id3v23_utf16.mp3", "c.mp3");               // ID3v2.3 UTF-16, genre (17)
    copy_fixture("mutagen_id3v1v2-combined.mp3", "d.mp3");   // both tags
    copy_fixture("flac_tagged.flac", "e.flac");              // FLAC: Björk / Vespertine
    struct Row {
        const char* key;
        std::vector<std::string> kept;
    };
    const Row rows[] = {
        {"bj", {"a.mp3", "e.flac"}},  // the ASCII start of "Björk"
        {"J\xC3\xB3GA", {"a.mp3"}},    // ASCII letters fold, the UTF-8 bytes compare as they are
        {"ogg album", {"b.ogg"}},
        {"rock", {"c.mp3"}},
        {"utf-16 COMMENT", {"c.mp3"}},
        // Both tags: each field from the ID3v2 tag where it has one, else from the ID3v1 block.
        {"waterbug", {"d.mp3"}},
        {"v1 comment", {}},
        {"hymns for", {"d.mp3"}},  // the album, in the ID3v1 block alone
        {"vespertine", {"e.flac"}},
    };
    for (const Row& r : rows) {
        set_list({"a.mp3", "b.ogg", "c.mp3", "d.mp3", "e.flac"});
        EXPECT_EQ(search(r.key), r.kept) << r.key;
    }
}
