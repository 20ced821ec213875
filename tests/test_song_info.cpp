/*
 * Checks the song information view by drawing it twice: once by draw_song_info from the shared
 * state, and once by draw_reference from texts and positions written down here. region_matches
 * then compares the two over the right column of the screen. The fixture sets the tag texts that
 * stay the same, and each case adds length, genre, bit rate and file size. A last test looks only
 * at whether the picture box on the left is drawn.
 */
#include <cstdint>
#include <string>

#include "library/pictures.h"
#include "screen/song_info.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"

namespace {
// Holds the inputs next to the finished texts, so the test does not repeat the arithmetic it is
// meant to check.
struct Facts {
    int track_length;
    int genre;
    // What the view must show for them.
    const char* minutes;
    const char* seconds_tens;  // "0" before a single-digit second, or null
    const char* seconds;
    const char* genre_name;
    const char* bitrate;
    // The defaults equal what the fixture sets, so just the case about a large file has to name a
    // size.
    int64_t file_size = 4321;
    const char* size = "4321";
};
}  // namespace

class SongInfo : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        load_builtin_skin();
        // The fixture fills these two slots itself; the names stand where the test needs them, not
        // where the ID3 list has them.
        state.genre_names.set(17, "Rock");
        state.genre_names.set(80, "Cult");
        copy_text(state.tag_title, "Morning Tune");
        copy_text(state.tag_artist, "The Band");
        copy_text(state.tag_album, "First Album");
        copy_text(state.tag_year, "1999");
        copy_text(state.tag_comment, "no comment");
        state.file_size = 4321;
    }

    // The right column as the view must draw it, from the labels and values of the layout.
    void draw_reference(const Facts& f) {
        const Rgb t = text_colour_rgb();
        const ExpectedText labels[] = {
            {"File Size :", 153, 55, 11, t},   {"Current Track Name :", 153, 35, 11, t},
            {"Track Length :", 153, 65, 11, t}, {"Artist Name :", 153, 75, 11, t},
            {"Album Name :", 153, 95, 11, t},   {"Year :", 153, 115, 11, t},
            {"Genre :", 153, 125, 11, t},       {"Comments :", 153, 145, 11, t},
            {"Kbps :", 153, 135, 11, t},
        };
        for (const ExpectedText& l : labels) draw_expected(l);
        // Labels take the skin's text colour, values its list colour.
        const Rgb v = list_colour_rgb();
        const ExpectedText values[] = {
            {"Morning Tune", 154, 45, 11, v}, {"The Band", 154, 85, 11, v},   {"First Album", 154, 105, 11, v},
            {"1999", 188, 115, 11, v},         {"no comment", 154, 155, 11, v}, {f.genre_name, 194, 125, 11, v},
            {f.bitrate, 188, 135, 11, v},
        };
        for (const ExpectedText& e : values) draw_expected(e);
        reopen_font(9);
        draw_expected({f.size, 203, 57, 0, v});
        draw_expected({f.minutes, 233, 67, 0, v});
        draw_expected({":", 244, 67, 0, v});
        // A single-digit second is drawn in two pieces, "0" at x 247 and the digit six pixels
        // further on; a two-digit second is one text at x 247.
        if (f.seconds_tens) {
            draw_expected({f.seconds_tens, 247, 67, 0, v});
            draw_expected({f.seconds, 253, 67, 0, v});
        } else {
            draw_expected({f.seconds, 247, 67, 0, v});
        }
    }
};

TEST_F(SongInfo, GenreTexts) {
    // Numbers without a name, -1 included, must give an empty string: EXPECT_STREQ would fail on a
    // null pointer.
    const std::pair<int, const char*> genres[] = {{17, "Rock"}, {80, "Cult"}, {81, ""},
                                                  {99, ""},     {100, ""},    {255, ""}, {-1, ""}};
    for (const auto& g : genres) EXPECT_STREQ(genre_text(g.first), g.second) << g.first;
}

TEST_F(SongInfo, ViewShowsLabelsAndTheFactsOfTheTrack) {
    // 245 seconds are 4 * 60 + 5, shown as 4:05. The size 3221229568 is above 2147483647, so a
    // signed 32-bit number on the way would spoil it.
    const Facts cases[] = {
        {245, 17, "4", "0", "5", "Rock", "128"},  // 4:05
        {0, 80, "0", "0", "0", "Cult", " ? "},    // 0:00
        {59, -1, "0", nullptr, "59", "", "VBR"},
        {600, 100, "10", "0", "0", "", "1411", 3221229568, "3221229568"},  // a 3 GiB file
        {61, 81, "1", "0", "1", "", "32"},
    };
    for (const Facts& f : cases) {
        SCOPED_TRACE(f.track_length);
        // Clears what the previous case drew, so that its longer texts cannot remain beside
        // shorter ones.
        restore_region(0, 0, 320, 240);
        state.track_length = f.track_length;
        copy_text(state.bitrate_label, f.bitrate);
        state.tag_genre = f.genre;
        state.file_size = f.file_size;
        draw_song_info();
        EXPECT_TRUE(region_matches(150, 35, 170, 135, [&] { draw_reference(f); }));
    }
}

TEST_F(SongInfo, RestoresTheUpperRightColumnFirst) {
    // A second list line at y 35 is covered by the view.
    draw_sprite(sprite::black_fill, 200, 40);
    state.track_length = 245;
    copy_text(state.bitrate_label, "128");
    state.tag_genre = 17;
    draw_song_info();
    EXPECT_TRUE(region_matches(150, 35, 170, 135, [&] { draw_reference({245, 17, "4", "0", "5", "Rock", "128"}); }));
}

TEST_F(SongInfo, PictureBoxOnlyForATrackWithTheCursorInTheFiles) {
    struct Case {
        int dir_cursor;
        const char* track;
        bool picture;
    };
    // Two directory entries: cursor 2 is the file part. No pictures: the box shows its frame.
    for (const Case c : {Case{2, "song.wav", true}, Case{0, "song.wav", false}, Case{2, "x", false}}) {
        SCOPED_TRACE(std::to_string(c.dir_cursor) + c.track);
        restore_region(0, 0, 320, 240);
        state.dir_count = 2;
        state.dir_cursor = c.dir_cursor;
        state.track_path = c.track;
        forget_picture();
        draw_song_info();
        // The box area covers x 3 to 149 and ends where the text column begins, so the texts do
        // not count as a change here.
        EXPECT_EQ(changed_pixels(3, 20, 147, 150) > 0, c.picture);
    }
}
