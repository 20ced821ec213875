/*
 * Starts tracks and checks what the start leaves behind: the tag fields, size, length and cursor
 * in the shared `state`, and the title, lamps and stop icon on the screen. Most tests put files in
 * place, fill the list with set_list, choose an entry with select and call start_track; others go
 * through the main loop with start_loop, press and pass. Two tests make no start and check
 * parse_id3v1 and the genre table directly. Files are made before the start or the loop that reads
 * them, and hold_audio comes in where a very short track must still be playing when it is looked
 * at.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/lockup.h"
#include "core/startup.h"
#include "library/pictures.h"
#include "playback/engine/music.h"
#include "playback/track_start.h"
#include "screen/song_info.h"
#include "tests/playback_fixture.h"
#include "tests/screen_checks.h"

namespace {
std::vector<uint8_t> read_all(const std::string& path) {
    // A file that cannot be opened gives an empty vector, while several callers step back 128
    // bytes from the end, so the fixtures they name must be at least that long.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 128-byte ID3v1 block with the given fields (each padded with `pad`).
std::string id3v1_block(const std::string& title, const std::string& artist, char pad, int genre) {
    std::string b = "TAG";
    // Cuts or fills to exactly n bytes, so each field starts at its fixed offset whatever the
    // text's length: 3 + 30 + 30 + 30 + 4 + 30 and the genre byte make 128.
    auto field = [&](const std::string& s, size_t n, char fill) {
        std::string f = s.substr(0, n);
        f.resize(n, fill);
        b += f;
    };
    field(title, 30, '\0');
    // The artist alone takes the caller's padding, because its trailing spaces are what the
    // trimming cases are about.
    field(artist, 30, pad);
    field("Album", 30, '\0');
    field("1999", 4, '\0');
    field("", 30, '\0');
    b += static_cast<char>(genre);
    return b;
}
}  // namespace

class TrackStart : public PlaybackTest {
protected:
    // The bit-rate field as drawn by a 10-point font, and nothing else there.
    bool shows_bitrate(const char* text) {
        TTF_Font* f = TTF_OpenFont(font_path(), 10);
        bool same = shows_text(text, f, 6, 209, text_colour_rgb(), 0, 208, 47, 13);
        TTF_CloseFont(f);
        return same;
    }

    // The 320 x 240 screen row by row, as a copy, so that a picture taken before a drawing call
    // can be compared with one taken after it.
    std::vector<uint32_t> screen_pixels() const {
        std::vector<uint32_t> v;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) v.push_back(pixel(x, y));
        return v;
    }

    // A copy of a fixture whose last 128 bytes are replaced by `tag`.
    void write_with_tag(const std::string& fixture, const std::string& name, const std::string& tag) {
        std::vector<uint8_t> data = read_all(fixture_path(fixture));
        // The fixture must hold at least 128 bytes. With a 128-byte tag the new file is as long as
        // the fixture and its audio bytes keep their places.
        std::string s(data.begin(), data.end() - 128);
        write_file(name, s + tag);
    }
};

// A track of 3 GiB, as a card may hold: its size, its length and its tag at the very end lie
// past what 32-bit offsets reach. The hole after the audio is never decoded at the start.
TEST_F(TrackStart, FilePastThreeGigabytesIsMeasuredAndItsTagRead) {
    std::vector<uint8_t> tone = read_all(fixture_path("tagged128.mp3"));
    // The fixture's own ID3v1 block is left off, so the one tag to be found is the block written
    // at the far end.
    write_file("big.mp3", std::string(tone.begin(), tone.end() - 128));
    // off_t is widened before the shift, since 3 << 30 does not fit a 32-bit int. The size is
    // 3221225472 + 4096 = 3221229568, beyond the 2147483647 that a signed 32-bit offset can hold.
    const off_t size = (off_t{3} << 30) + 4096;
    const std::string tag = id3v1_block("Far Away", "Deep", ' ', 7);
    int fd = open(path("big.mp3").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Growing the file this way leaves a hole that reads as zeros, so the test does not have to
    // write 3 GiB.
    ASSERT_EQ(ftruncate(fd, size), 0) << strerror(errno);
    // The 128 bytes go in at size - 128 and so end exactly at the file's end, where an ID3v1 block
    // has to lie; the size checked below is unchanged by the write.
    ASSERT_EQ(pwrite(fd, tag.data(), tag.size(), size - 128), 128);
    close(fd);

    copy_fixture("tagged128.mp3", "tone.mp3");
    set_list({"tone.mp3", "big.mp3"});
    select(0);
    ASSERT_TRUE(start_track());
    // Kept aside before the second start overwrites it: the same audio without the hole gives the
    // length that the big file must show.
    const int tone_length = state.track_length;
    select(1);
    start_track();
    EXPECT_EQ(state.file_size, size);
    // The length is the audio's own, counted by its header, not the hole's.
    EXPECT_EQ(state.track_length, tone_length);
    EXPECT_STREQ(state.tag_title, "Far Away");
    EXPECT_STREQ(state.tag_artist, "Deep");
    EXPECT_EQ(state.tag_genre, 7);
}

TEST_F(TrackStart, TagFieldsAreReadDrawnAndGenreZeroIsBlues) {
    open_audio();
    copy_fixture("tagged128.mp3", "tone.mp3");
    set_list({"tone.mp3"});
    select(0);
    ASSERT_TRUE(start_track());
    EXPECT_STREQ(state.tag_title, "Night Tone");
    EXPECT_STREQ(state.tag_artist, "ABC");
    EXPECT_STREQ(state.tag_album, "Fixtures");
    EXPECT_STREQ(state.tag_year, "2024");
    EXPECT_STREQ(state.tag_comment, "made with lame");
    // 0 is a genre of its own, Blues, and must stay apart from the -1 that a file without a genre
    // gives.
    EXPECT_EQ(state.tag_genre, 0);
    EXPECT_STREQ(genre_text(state.tag_genre), "Blues");
    EXPECT_TRUE(shows_text("Night Tone", state.font_18, 88, 191, text_colour_rgb(), 88, 191, 110, 22));
}

// Where a file has both tags each field comes from the ID3v2 tag when it has one: the ID3v1
// block is a 30-byte copy in which taggers put "?" for what Latin-1 cannot hold.
TEST_F(TrackStart, BothTagsGiveEachFieldFromId3v2WhereItHasOne) {
    std::vector<uint8_t> data = read_all(fixture_path("mutagen_id3v1v2-combined.mp3"));
    std::string file(data.begin(), data.end());
    // An ID3v1 title starts 3 bytes into the last 128, after "TAG", hence 125 from the end. The
    // check makes sure the fixture has its title there before it is overwritten.
    ASSERT_EQ(file.compare(file.size() - 125, 15, "cosmic american"), 0);
    // Both texts are 15 bytes long, so nothing after them moves. The "?" now marks the ID3v1
    // title: seeing it in the panel would mean the wrong tag was used.
    file.replace(file.size() - 125, 15, "cosmic ameri?an");
    write_file("combined.mp3", file);
    start_loop();
    hold_audio();  // a track of 0.15 s
    // With the folder cursor at the folder count the selection is past the folders, so B acts on a
    // file.
    state.dir_cursor = state.dir_count;
    press(BUTTON_B);
    pass();
    ASSERT_TRUE(music_playing());
    EXPECT_STREQ(state.tag_title, "cosmic american");
    EXPECT_STREQ(state.tag_artist, "Anais Mitchell");
    EXPECT_STREQ(state.tag_album, "Hymns for the Exiled");  // in the ID3v1 block alone
    EXPECT_STREQ(state.tag_year, "2004");                   // "1337" in the ID3v1 block
    // The comment, "v1 comment" in the ID3v1 block, as far as its field holds.
    EXPECT_EQ(std::string(state.tag_comment), std::string("Waterbug Records, www.anaismitchell.com").substr(0, 31));
    // A genre byte of 255 is kept as 255, not turned into the -1 of a missing genre.
    EXPECT_EQ(state.tag_genre, 255);
    EXPECT_TRUE(shows_text("cosmic american", state.font_18, 88, 191, text_colour_rgb(), 88, 191, 110, 22));
}

// An ID3v2.4 tag appended to the file, with its footer, at the very end or before an ID3v1
// block: its title shows as the front tag's would.
TEST_F(TrackStart, Id3v24TagAtTheEndGivesTheTitle) {
    std::vector<uint8_t> data = read_all(fixture_path("taglib_bladeenc.mp3"));  // no tag of any kind
    const std::string audio(data.begin(), data.end());
    // The first byte, 3, says that the text is UTF-8; with the nine letters the body is 10 bytes.
    const std::string body = "\x03Nachtlied";
    // Frame name, four size bytes, two flag bytes, body: 4 + 4 + 2 + 10 = 20 bytes.
    const std::string frames = "TIT2" + std::string(3, '\0') + static_cast<char>(body.size()) + std::string(2, '\0') + body;
    // ID3v2.4 sizes carry seven bits a byte, so a value below 128, here 20, is simply the last
    // byte.
    const std::string size = std::string(3, '\0') + static_cast<char>(frames.size());
    // The lengths of 6 are given because the literals hold zero bytes. Flag 0x10 announces the
    // footer, which repeats the header under "3DI" and lets a reader find the tag from its end.
    // The size counts the frames alone: the tag takes 10 + 20 + 10 = 40 bytes.
    const std::string appended = std::string("ID3\x04\0\x10", 6) + size + frames + std::string("3DI\x04\0\x10", 6) + size;
    write_file("at end.mp3", audio + appended);
    // The ID3v1 title is spelt with "?" so that a title taken from the wrong tag is noticed.
    write_file("before v1.mp3", audio + appended + id3v1_block("Nachtl?ed", "Solo", '\0', 1));
    start_loop();
    ASSERT_EQ(state.music_count, 2);
    state.dir_cursor = state.dir_count;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(state.music_files.at(i));
        // The index stands for the file in the artist check below, which needs "at end.mp3" to be
        // listed first.
        state.file_cursor = i;
        press(BUTTON_B);
        pass();
        ASSERT_TRUE(music_playing());
        EXPECT_STREQ(state.tag_title, "Nachtlied");
        EXPECT_TRUE(shows_text("Nachtlied", state.font_18, 88, 191, text_colour_rgb(), 88, 191, 110, 22));
        // The appended tag has no artist. The second file gets it from its ID3v1 block; the first
        // has none and shows a single space.
        EXPECT_STREQ(state.tag_artist, i == 0 ? " " : "Solo");
    }
}

// A playlist names its tracks by path; a track without tags shows its file's name, as it does
// when played from its folder.
TEST_F(TrackStart, UntaggedTrackFromAPlaylistShowsItsFileName) {
    make_dir("Album");
    copy_fixture("loop_three_seconds.wav", "Album/Harbour.wav");
    // The entry is a full path ending in CR LF, with "H" as its EXTINF title. The title expected
    // below has no folder, no CR and no "H".
    write_file("mix.m3u", "#EXTM3U\n#EXTINF:3,H\n" + path("Album/Harbour.wav") + "\r\n");
    start_loop();
    press(BUTTON_SELECT);
    press(BUTTON_B);
    press(BUTTON_B);
    pass();
    ASSERT_EQ(state.playlist_loaded, 1);
    state.dir_cursor = state.dir_count;
    press(BUTTON_B);
    pass();
    ASSERT_TRUE(music_playing());
    EXPECT_STREQ(state.tag_title, "Harbour.wav");
    EXPECT_TRUE(shows_text("Harbour.wav", state.font_18, 88, 191, text_colour_rgb(), 82, 188, 120, 24));
}

// The artist is found in the ID3v2 tag alone, and just one of the two pictures has it in its name;
// the width at the end tells which was chosen.
TEST_F(TrackStart, PictureFinderTakesItsKeysFromTheOtherTags) {
    open_audio();
    copy_fixture("id3v24_utf8_cover.mp3", "track01.mp3");  // artist Björk, no ID3v1
    copy_fixture("mutagen_image.jpg", "other.jpg");
    copy_fixture("picture_120x90.jpg", "Bj\xC3\xB6rk live.jpg");
    // Listed after the copies, so that both pictures are there to choose from.
    list_pictures();
    set_list({"track01.mp3"});
    select(0);
    ASSERT_TRUE(start_track());
    show_picture();
    ASSERT_NE(state.picture, nullptr);
    EXPECT_EQ(state.picture->w, 120);
}

TEST_F(TrackStart, FilesWithoutId3v1ShowTheirOtherTags) {
    open_audio();
    copy_fixture("id3v24_utf8_cover.mp3", "v24.mp3");
    copy_fixture("vorbis_tagged.ogg", "comments.ogg");
    copy_fixture("clementine_beep.ogg", "beep.ogg");
    // An ID3v2 tag with a long UTF-8 comment and no title.
    std::string comment = "\x03";
    // Twenty characters of two bytes each: 40 bytes of text after the encoding byte.
    for (int i = 0; i < 20; ++i) comment += "\xC3\xA9";
    // The TPE1 frame is 10 bytes of header and 5 of body, an encoding byte and "Solo". The COMM
    // body is 1 encoding byte, 3 of language, 1 ending an empty description and 40 of text: 45.
    // "\x03" and "eng" are separate literals because the "e" would be read as another hex digit.
    std::string frames = std::string("TPE1\0\0\0\x05\0\0\0Solo", 15) + "COMM" + std::string("\0\0\0", 3) +
                         static_cast<char>(5 + comment.size() - 1) + std::string(2, '\0') + "\x03" + "eng" + '\0' +
                         comment.substr(1);
    // The frames come to 15 + 55 = 70 bytes, below 128, so one size byte holds them. The ninth
    // byte of the header is the literal's own terminating zero.
    std::string tag = std::string("ID3\x04\0\0\0\0", 9) + static_cast<char>(frames.size()) + frames;
    std::vector<uint8_t> audio = read_all(fixture_path("tagged128.mp3"));
    // Without the fixture's ID3v1 block, whose title and album would otherwise fill the gaps this
    // case is about.
    write_file("untitled.mp3", tag + std::string(audio.begin(), audio.end() - 128));
    // 30 bytes are 15 whole characters; a sixteenth would need 32, and the field holds 31. The
    // string has to outlive `cases`, which points into it.
    const std::string fifteen = comment.substr(1, 30);
    struct Case {
        const char* name;
        const char *title, *artist, *album, *year, *comment;
        int genre;
    } cases[] = {
        {"v24.mp3", "J\xC3\xB3ga", "Bj\xC3\xB6rk", "Homogenic", "1997", "utf-8 comment", 52},
        {"comments.ogg", "Glass \xC3\x9Cnder", "Ogg Artist", "Ogg Album", "2003", "ogg comment", 8},
        // A missing field shows as for a file without a tag.
        {"beep.ogg", "Beep ogg", " ", " ", "", "", -1},
        // The comment is cut to its field between characters: 15 of the 20.
        {"untitled.mp3", "untitled.mp3", "Solo", " ", "", fifteen.c_str(), -1},
    };
    // Same order as `cases`, since one index serves both.
    set_list({"v24.mp3", "comments.ogg", "beep.ogg", "untitled.mp3"});
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        select(i);
        ASSERT_TRUE(start_track());
        EXPECT_STREQ(state.tag_title, c.title);
        EXPECT_STREQ(state.tag_artist, c.artist);
        EXPECT_STREQ(state.tag_album, c.album);
        EXPECT_STREQ(state.tag_year, c.year);
        EXPECT_STREQ(state.tag_comment, c.comment);
        EXPECT_EQ(state.tag_genre, c.genre);
        // The wanted title is drawn by the program's own text routine and compared with the
        // screen. reopen_font comes first because draw_text_current is given no font.
        EXPECT_TRUE(region_matches(88, 191, 200, 22, [&] {
            reopen_font(18);
            Rgb t = text_colour_rgb();
            draw_text_current(state.screen, c.title, 88, 191, t.r, t.g, t.b);
        }));
    }
}

TEST_F(TrackStart, M4aAndOpusFilesShowTheirTags) {
    open_audio();
    hold_audio();  // the Opus file lasts 0.3 s
    copy_fixture("mutagen_alac.m4a", "alac.m4a");
    copy_fixture("mutagen_has-tags.m4a", "aac.m4a");
    copy_fixture("opus_tagged.opus", "tone.opus");
    // Each field falls back by itself: the first file has a title but no artist, the second an
    // artist but no title, and so shows its file name.
    struct Case {
        const char *title, *artist;
    } cases[] = {{"empty", " "}, {"aac.m4a", "Test Artist"}, {"Opus Tone", "Opus Artist"}};
    set_list({"alac.m4a", "aac.m4a", "tone.opus"});
    for (int i = 0; i < 3; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(state.music_files.at(i));
        select(i);
        ASSERT_TRUE(start_track());
        EXPECT_TRUE(music_playing());
        EXPECT_STREQ(state.tag_title, c.title);
        EXPECT_STREQ(state.tag_artist, c.artist);
        EXPECT_TRUE(region_matches(88, 191, 200, 22, [&] {
            reopen_font(18);
            Rgb t = text_colour_rgb();
            draw_text_current(state.screen, c.title, 88, 191, t.r, t.g, t.b);
        }));
    }
}

TEST_F(TrackStart, OggAnywhereInThePathSkipsTheTagButMeasuresTheSize) {
    open_audio();
    hold_audio();  // short.ogg lasts 0.2 s
    copy_fixture("tagged128.mp3", "tone.mp3");
    copy_fixture("tagged128.mp3", "a.ogg.mp3");
    copy_fixture("short.ogg", "short.ogg");
    set_list({"tone.mp3", "a.ogg.mp3", "short.ogg"});
    select(0);
    ASSERT_TRUE(start_track());
    // The first track fills the fields, so the empty ones below prove that a later start clears
    // them.
    ASSERT_STREQ(state.tag_year, "2024");

    // a.ogg.mp3 is a copy of the tagged MP3, yet it must show its file name and no artist: ".ogg"
    // inside the name is enough for its ID3v1 block to be left unread.
    for (int i : {1, 2}) {
        select(i);
        ASSERT_TRUE(start_track());
        EXPECT_STREQ(state.tag_title, state.music_files.at(i));
        EXPECT_STREQ(state.tag_artist, " ");
        EXPECT_STREQ(state.tag_year, "");
        EXPECT_STREQ(state.tag_comment, "");
        EXPECT_EQ(state.tag_genre, -1);
    }
    // The size of short.ogg, the last one started: it is measured although the tag is skipped.
    EXPECT_EQ(state.file_size, 2850);
    EXPECT_TRUE(music_playing());
}

TEST_F(TrackStart, ArtistTrimAndFieldLimits) {
    // Trailing spaces are cut back to the last other character, so "ABC" and 27 spaces become
    // "ABC", while spaces inside a name stay. The last case fills all 30 bytes and leaves nothing
    // to cut.
    struct {
        const char* artist;
        char pad;
        const char* stored;
    } cases[] = {
        {"ABC", ' ', "ABC"},
        {"ABC", '\0', "ABC"},
        {"A B  C", ' ', "A B  C"},
        {"A", ' ', "A                             "},  // positions 29..1 all spaces: nothing cut
        {"abcdefghijklmnopqrstuvwxyz0123", ' ', "abcdefghijklmnopqrstuvwxyz0123"},
    };
    for (auto& c : cases) {
        std::string block = id3v1_block("T", c.artist, c.pad, 12);
        Id3v1 tag;
        ASSERT_TRUE(parse_id3v1(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &tag));
        EXPECT_STREQ(tag.artist, c.stored) << "artist '" << c.artist << "'";
    }

    const std::string thirty = "123456789012345678901234567890";
    // The block is looked for in the last 128 bytes: of 628 bytes the first 500 are passed over. A
    // title of 30 characters has no zero after it in the file, so the stored one must bring its
    // own.
    std::string block = std::string(500, 'z') + id3v1_block(thirty, "X", '\0', 80);
    Id3v1 tag;
    ASSERT_TRUE(parse_id3v1(reinterpret_cast<const uint8_t*>(block.data()), block.size(), &tag));
    EXPECT_EQ(tag.title, thirty);
    EXPECT_STREQ(tag.year, "1999");
    EXPECT_EQ(tag.genre, 80);

    std::string shorter = "TAGshort";  // a file shorter than the block is read from its start
    // `tag` still holds the 30 digits from above, so "short" also shows that the old title leaves
    // no tail behind.
    ASSERT_TRUE(parse_id3v1(reinterpret_cast<const uint8_t*>(shorter.data()), shorter.size(), &tag));
    EXPECT_STREQ(tag.title, "short");
    // Thirty digits do not begin with "TAG", so there is no block.
    EXPECT_FALSE(parse_id3v1(reinterpret_cast<const uint8_t*>(thirty.data()), thirty.size(), &tag));
}

// The trimming checked on parse_id3v1 above, seen here through a whole start from a file.
TEST_F(TrackStart, ArtistPaddedWithSpacesIsStoredTrimmed) {
    open_audio();
    write_with_tag("tagged128.mp3", "spaced.mp3", id3v1_block("Spaced", "ABC", ' ', 17));
    set_list({"spaced.mp3"});
    select(0);
    ASSERT_TRUE(start_track());
    EXPECT_STREQ(state.tag_artist, "ABC");
    EXPECT_EQ(state.tag_genre, 17);
}

TEST_F(TrackStart, RejectedFileIsFollowedByTheNextEntry) {
    open_audio();
    write_file("bad.wav", "this is not a wave file at all");
    copy_fixture("short.wav", "good.wav");
    set_list({"bad.wav", "good.wav"});
    select(0);
    ASSERT_TRUE(start_track());
    // The start succeeds with another entry than the one selected, so the cursor and the path must
    // have moved along with it.
    EXPECT_EQ(state.file_cursor, 1);
    EXPECT_EQ(state.track_path, state.music_files.at(1));
    EXPECT_STREQ(state.tag_title, "good.wav");
    // The panel shows the good entry alone, not over the rejected one.
    EXPECT_TRUE(shows_text("good.wav", state.font_18, 88, 191, text_colour_rgb(), 82, 188, 120, 24));
    ASSERT_TRUE(wait_until_sounded());
    // The folder fills the file up to its first line break and the track's name follows: for a
    // folder of 9 characters the match is at 9. A missing name gives npos, which fails too.
    EXPECT_EQ(read_file("memory.vesp").find("\ngood.wav\n"), std::string(state.current_dir).size());
}

TEST_F(TrackStart, DeletedMarkersAreSkippedWrappingToTheFirstEntry) {
    open_audio();
    copy_fixture("short.wav", "a.wav");
    copy_fixture("short.wav", "b.wav");
    set_list({"a.wav", "b.wav", "Deleted from playlist", "Deleted"});
    // From the last entry the search goes round to 0; from entry 2 below it must pass both kinds
    // of marker first.
    select(3);
    ASSERT_TRUE(start_track());
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_STREQ(state.track_path, "a.wav");
    select(2);
    ASSERT_TRUE(start_track());
    EXPECT_EQ(state.file_cursor, 0);
}

TEST_F(TrackStart, NothingPlayableEndsWithNothingPlayingAndNoMemoryFile) {
    open_audio();
    write_file("bad.wav", "not a wave");
    mkfifo(path("pipe.mp3").c_str(), 0644);  // a FIFO would block a reader for ever
    // Markers only, files that all fail, and an empty list: each time the search has to come to an
    // end instead of going round for ever.
    struct {
        std::initializer_list<const char*> list;
        const char* path;
    } cases[] = {
        {{"Deleted", "Deleted from playlist", "Deleted"}, nullptr},
        {{"gone.mp3", "bad.wav", "pipe.mp3", "Deleted", "gone2.mp3"}, nullptr},
        {{}, "missing.mp3"},
    };
    for (auto& c : cases) {
        set_list(c.list);
        state.file_cursor = 0;
        // An empty list has no entry 0 to take the path from, so that case brings its own.
        state.track_path = c.path ? c.path : state.music_files.at(0);
        // Cleared before each start, so that the 1 below is the failed start's doing.
        state.clock_stopped = 0;
        EXPECT_FALSE(start_track());
        EXPECT_EQ(state.music, nullptr);
        EXPECT_EQ(state.clock_stopped, 1);
        EXPECT_EQ(state.stopped, 1);
        EXPECT_TRUE(shows_sprite(sprite::icon_stop, 3, 193));
        EXPECT_GE(state.file_cursor, 0);
    }
    struct stat st;
    EXPECT_NE(stat(path("memory.vesp").c_str(), &st), 0);
}

TEST_F(TrackStart, MissingAndSpecialFilesFallBackToAPlayableEntry) {
    open_audio();
    hold_audio();  // short.wav lasts 0.2 s
    mkfifo(path("pipe.mp3").c_str(), 0644);
    make_dir("folder.mp3");
    copy_fixture("short.wav", "good.wav");
    // All but the last fail for a different reason, a FIFO, a missing file and a folder, though
    // their names end like a playable track's.
    set_list({"pipe.mp3", "gone.mp3", "folder.mp3", "good.wav"});
    select(0);
    ASSERT_TRUE(start_track());
    EXPECT_EQ(state.file_cursor, 3);
    EXPECT_TRUE(music_playing());
}

TEST_F(TrackStart, IndicatorsAndLockBannerFollowTheSettings) {
    open_audio();
    copy_fixture("silence.wav", "s.wav");
    set_list({"s.wav"});
    select(0);
    ASSERT_TRUE(start_track());
    // With shuffle and repeat off, the places where the two lamps are expected further down show
    // bare background.
    EXPECT_TRUE(shows_background(0, 221, 81, 19));
    EXPECT_TRUE(shows_background(172, 214, 5, 5));
    std::vector<uint32_t> unlocked = screen_pixels();
    draw_lock_banner();
    // Drawing the banner changes the picture, so the unlocked start had not drawn it.
    EXPECT_NE(screen_pixels(), unlocked);

    state.shuffle = 1;
    state.repeat_track = 1;
    select(0);
    ASSERT_TRUE(start_track());
    EXPECT_TRUE(shows_sprite(sprite::shuffle_lamp, 65, 221));
    EXPECT_TRUE(shows_sprite(sprite::repeat_lamp, 172, 214));

    state.screen_mode = MODE_LOCKED;
    select(0);
    ASSERT_TRUE(start_track());
    std::vector<uint32_t> locked = screen_pixels();
    draw_lock_banner();
    EXPECT_EQ(screen_pixels(), locked);  // the banner was drawn last
}

TEST_F(TrackStart, GenreTableHoldsTheClassicNamesAndCultAgain) {
    reset_player_state();
    fill_genre_names();
    // "Cult" stands at both 58 and 80, and the spelling at 67 is expected as it is. From 81 on,
    // the entries checked are empty names that can still be looked up.
    struct {
        int index;
        const char* name;
    } cases[] = {{0, "Blues"},   {12, "Other"},       {40, "AlternRock"},      {58, "Cult"},
                 {62, "Pop/Funk"}, {64, "Native American"}, {67, "Psychadelic"}, {79, "Hard Rock"},
                 {80, "Cult"},   {81, ""},            {99, ""}};
    for (auto& c : cases) EXPECT_STREQ(state.genre_names.at(c.index), c.name) << c.index;
}
