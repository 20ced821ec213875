/*
 * Checks what the main screen shows, pixel by pixel, against a known state. Many tests fill the
 * shared `state` by hand, call draw_main_screen and look for sprites, colours or background at
 * fixed places. The two that follow a folder's name into the header go through start_loop and
 * button presses instead, because they need real directories. Some expected pictures are drawn on
 * the same screen surface as the player's own, so what the player drew has to be grabbed first.
 */
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/text.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"

namespace {
// Packed as rgb() packs a colour: red 0xF8, with green and blue at 0.
constexpr uint32_t RED_RGB = 0xF80000;

// Gives 0xRRGGBB, so red 255, green 128 and blue 0 make 0xFF8000.
uint32_t rgb(Rgb c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b); }
}  // namespace

class MainScreen : public PlayerTest {
protected:
    // The base fixture comes first, then the sheet, since these tests draw without start_loop and
    // the sprites and backgrounds come from the loaded skin.
    void SetUp() override {
        PlayerTest::SetUp();
        load_builtin_skin();
    }

    // Pixels of exactly this colour in a rectangle (the cores of anti-aliased glyphs).
    int count_colour(int x, int y, int w, int h, uint32_t colour) const {
        int n = 0;
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx)
                if (pixel(x + dx, y + dy) == colour) ++n;
        return n;
    }

    // Resetting the counts to 0 makes the appends start again at the first entry, so a second call
    // replaces the lists. Three directories are "..", alpha and beta; names repeat after the
    // fifth. A failed ASSERT leaves this helper, not the test that called it.
    void fill_lists(int dirs, int files) {
        state.dir_count = 0;
        state.music_count = 0;
        const char* dir_names[] = {"..", "alpha", "beta", "gamma", "delta"};
        for (int i = 0; i < dirs; ++i) ASSERT_TRUE(state.dir_names.append(state.dir_count, dir_names[i % 5]));
        char name[32];
        for (int i = 0; i < files; ++i) {
            snprintf(name, sizeof name, "track%02d.wav", i);
            ASSERT_TRUE(state.music_files.append(state.music_count, name));
        }
    }

    // Paints a field black so that a later draw shows which pixels it touched and which it left.
    void black_out(int x, int y, int w, int h) {
        SDL_Rect r{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
        SDL_FillRect(state.screen, &r, SDL_MapRGB(state.screen->format, 0, 0, 0));
    }

    uint32_t text_rgb() const { return rgb(text_colour_rgb()); }
    uint32_t list_rgb() const { return rgb(list_colour_rgb()); }
};

TEST_F(MainScreen, FileListViewPlacesIconsAndLinesWithTheirColours) {
    fill_lists(3, 20);
    draw_main_screen();

    EXPECT_TRUE(shows_sprite(sprite::icon_up, 4, 20));
    EXPECT_GT(count_colour(22, 19, 60, 15, RED_RGB), 10) << "..(Up) in red";
    EXPECT_TRUE(shows_sprite(sprite::icon_folder, 4, 35));
    EXPECT_TRUE(shows_sprite(sprite::icon_folder, 4, 50));
    EXPECT_GT(count_colour(22, 33, 60, 15, list_rgb()), 10);
    EXPECT_GT(count_colour(22, 48, 60, 15, list_rgb()), 10);
    // Lines are 15 rows apart. Three directories take the first three, and the seven from y 63 to
    // 153 complete the ten the list has room for.
    for (int y = 63; y <= 153; y += 15) {
        EXPECT_GT(count_colour(4, y, 90, 14, list_rgb()), 10) << "file line at y " << y;
        EXPECT_EQ(count_colour(4, y, 90, 14, RED_RGB), 0) << "file line at y " << y;
    }
    // Only the parent entry is red: the selection is on it, not on a file.
    EXPECT_EQ(count_colour(0, 33, 320, 135, RED_RGB), 0);
}

TEST_F(MainScreen, ListStopsAfterTenLines) {
    fill_lists(3, 7);
    draw_main_screen();
    // Three directories and seven files fill the ten lines exactly, so this picture is what a
    // longer list must look like as well.
    std::vector<uint32_t> seven = grab_region(0, 17, 320, 150);
    fill_lists(3, 20);
    draw_main_screen();
    EXPECT_EQ(grab_region(0, 17, 320, 150), seven) << "entries past the tenth line must not be drawn";
}

TEST_F(MainScreen, SelectedDirectoryUsesTextColour) {
    fill_lists(4, 0);
    // The list starts at the cursor: with four directories, entry 2 leaves beta and gamma to draw,
    // and entries 0 and 1 are not shown. Red is kept for the parent entry and for files, so beta
    // is in the text colour.
    state.dir_cursor = 2;
    draw_main_screen();
    EXPECT_GT(count_colour(22, 18, 60, 15, text_rgb()), 10);
    EXPECT_EQ(count_colour(22, 18, 60, 15, list_rgb()), 0);
    EXPECT_TRUE(shows_sprite(sprite::icon_folder, 4, 20));
    EXPECT_GT(count_colour(22, 33, 60, 15, list_rgb()), 10);
    EXPECT_TRUE(shows_background(0, 51, 150, 100)) << "only two directories from the cursor on";
}

TEST_F(MainScreen, CursorNearTheEndOfTheFilesShowsTwoLinesTheFirstRed) {
    fill_lists(3, 20);
    // A cursor equal to the number of directories moves the selection to the files. From file 18
    // of 20 on, track18.wav and track19.wav remain.
    state.dir_cursor = 3;
    state.file_cursor = 18;
    draw_main_screen();
    EXPECT_GT(count_colour(4, 18, 90, 14, RED_RGB), 10);
    EXPECT_GT(count_colour(4, 33, 90, 14, list_rgb()), 10);
    EXPECT_EQ(count_colour(4, 33, 90, 14, RED_RGB), 0);
    EXPECT_TRUE(shows_background(0, 48, 320, 110));
}

TEST_F(MainScreen, WideViewsMoveTheListRight) {
    fill_lists(3, 5);
    state.screen_view = 2;
    draw_main_screen();
    EXPECT_TRUE(shows_sprite(sprite::icon_up, 153, 20));
    EXPECT_GT(count_colour(167, 19, 60, 15, RED_RGB), 10);
    EXPECT_TRUE(shows_sprite(sprite::icon_folder, 153, 35));
    EXPECT_GT(count_colour(169, 33, 50, 15, list_rgb()), 10);
    EXPECT_GT(count_colour(153, 65, 60, 12, list_rgb()), 5) << "file lines in the 11-point font at row_y - 10";
    EXPECT_TRUE(shows_background(0, 20, 150, 140)) << "nothing in the left column of the list";
}

TEST_F(MainScreen, SingleSongViewKeepsOneDirectoryLine) {
    fill_lists(3, 5);
    state.screen_view = 1;
    draw_main_screen();
    EXPECT_TRUE(shows_sprite(sprite::icon_up, 153, 20));
    EXPECT_FALSE(shows_sprite(sprite::icon_folder, 153, 35)) << "the second directory is not listed in view 1";
    EXPECT_TRUE(shows_sprite(sprite::view_label(1), 225, 178));
}

TEST_F(MainScreen, PlaylistEntriesShowFromTheirLastSlash) {
    // In playlist mode the text starts at the last slash and includes it; an entry without a slash
    // is shown whole. Outside playlist mode a path is not shortened.
    struct Case {
        int loaded;
        const char* entry;
        const char* shown;
    } cases[] = {
        {1, "music/rock/b.mp3", "/b.mp3"},
        {1, "/card/music/a.mp3", "/a.mp3"},
        {1, "plain.mp3", "plain.mp3"},
        {0, "music/rock/b.mp3", "music/rock/b.mp3"},
    };
    for (const Case& c : cases) {
        state.playlist_loaded = c.loaded;
        EXPECT_STREQ(list_entry_text(c.entry), c.shown) << c.entry;
    }
}

TEST_F(MainScreen, PlaylistModeDrawsTheShortenedName) {
    fill_lists(0, 0);
    // The short name, drawn outside playlist mode, serves as the reference picture for the long
    // entry that has to shrink to it.
    state.music_files.append(state.music_count, "/b.mp3");
    draw_main_screen();
    std::vector<uint32_t> plain = grab_region(0, 17, 320, 150);

    // Setting the count back to 0 lets the next append overwrite the reference entry.
    state.music_count = 0;
    state.music_files.append(state.music_count, "music/rock/b.mp3");
    state.playlist_loaded = 1;
    draw_main_screen();
    EXPECT_EQ(grab_region(0, 17, 320, 150), plain);
}

namespace {
// The end of `text` that a header field (x, y, w, h) shows in `seen`: drawn from x 46 in one of
// the header's fonts (9, 8 or 7 points) at a height where every row that font draws of it lies
// inside the field, and that font; "" when no end of the text is shown so.
struct ShownEnd {
    // Empty, with a null font, when nothing matched; callers check the font before measuring with
    // it.
    std::string text;
    TTF_Font* font;
};
// Tries the ends from the longest to the shortest, so the first match is the longest end shown.
// The attempts are drawn on state.screen itself, so `seen` must be taken beforehand; a match
// leaves the field looking as it did, a miss leaves the last attempt there.
ShownEnd header_end_shown(const std::vector<uint32_t>& seen, const std::string& text, int x, int y, int w, int h) {
    const Rgb c = text_colour_rgb();
    for (size_t at = 0; at < text.size(); ++at) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Starting an end at one would
        // split the character.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        const std::string end = text.substr(at);
        for (int size : {9, 8, 7}) {
            TTF_Font* font = font_of_size(size);
            SDL_Surface* r = drawn_as_utf8(end.c_str()) ? TTF_RenderUTF8_Blended(font, end.c_str(), SDL_Color{255, 255, 255, 0})
                                                        : TTF_RenderText_Blended(font, end.c_str(), SDL_Color{255, 255, 255, 0});
            if (!r) continue;
            // Finds the rows that hold ink, from the first row with any alpha to one past the
            // last, since the rendered surface can have empty rows above and below.
            int top = r->h, bottom = 0;
            for (int ry = 0; ry < r->h; ++ry)
                for (int rx = 0; rx < r->w; ++rx)
                    if (reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(r->pixels) + ry * r->pitch)[rx] &
                        r->format->Amask) {
                        top = std::min(top, ry);
                        bottom = ry + 1;
                    }
            SDL_FreeSurface(r);
            // Keeps the ink inside the field. With y 0, h 8 and ink in rows 2 to 8 (top 2, bottom
            // 9), ty runs from -2 to -1. Ink taller than the field gives an empty range, so that
            // font is passed over.
            for (int ty = y - top; ty <= y + h - bottom; ++ty) {
                // Each attempt starts from a clean background, and the clip cuts it off at the
                // field's edges. A null clip then opens the whole surface again, without which
                // later drawing would be cut too.
                restore_region(x, y, w, h);
                SDL_Rect clip{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
                SDL_SetClipRect(state.screen, &clip);
                draw_expected({end.c_str(), 46, ty, size, c});
                SDL_SetClipRect(state.screen, nullptr);
                if (grab_region(x, y, w, h) == seen) return {end, font};
            }
        }
    }
    return {"", nullptr};
}
}  // namespace

// Off the card the header shows the end of a long path, as much as fits. A long playlist name
// stays in its field, off the TRACKS label, and a shorter one after it leaves nothing behind.
TEST_F(MainScreen, HeaderTextsShowTheirEndsAndStayInTheirFields) {
    make_dir("Music");
    make_dir("Music/Evening Set");
    const std::string long_name = "A playlist with a name far too long for its field.m3u";
    write_file("Music/Evening Set/" + long_name, "#EXTM3U\n");
    write_file("Music/Evening Set/b.m3u", "#EXTM3U\n");
    start_loop();
    for (const char* name : {"Music", "Evening Set"}) {
        state.dir_cursor = 0;
        // Looks the folder up by name, so the test does not depend on the order of the listing. A
        // name that is missing stops the cursor at dir_count, and the check of current_dir below
        // fails.
        while (state.dir_cursor < state.dir_count && strcmp(state.dir_names.at(state.dir_cursor), name) != 0)
            ++state.dir_cursor;
        press(BUTTON_B);
        pass();
    }
    const std::string cwd = state.current_dir;
    ASSERT_EQ(cwd, dir + "/Music/Evening Set");

    // A lambda that returns a value cannot hold an ASSERT, which needs a void return, hence
    // EXPECT.
    auto width = [](const std::string& text, TTF_Font* font) {
        int w = 0, h = 0;
        EXPECT_EQ(TTF_SizeText(font, text.c_str(), &w, &h), 0);
        return w;
    };
    const std::vector<uint32_t> path_field = grab_region(25, 0, 185, 8);
    const ShownEnd path_shown = header_end_shown(path_field, cwd, 25, 0, 185, 8);
    ASSERT_NE(path_shown.font, nullptr) << "no end of the path is drawn whole";
    EXPECT_GT(path_shown.text.size(), strlen("/Music/Evening Set")) << path_shown.text;
    // The text starts at x 46 and the field ends at 25 + 185 = 210, which leaves 164 pixels. The
    // playlist field ends there too, at 42 + 168.
    EXPECT_LE(width(path_shown.text, path_shown.font), 164) << path_shown.text << ": the end is cut off";
    // Takes one character more of the path: if that also fitted in 164 pixels, the player would
    // have cut too much.
    EXPECT_GT(width(cwd.substr(cwd.size() - path_shown.text.size() - 1), path_shown.font), 164) << "more would fit";

    // The long name comes first, so that the short one would show any remains of it.
    for (const std::string& name : {long_name, std::string("b.m3u")}) {
        SCOPED_TRACE(name);
        press(BUTTON_SELECT);
        press(BUTTON_B);
        pass();
        ASSERT_EQ(state.screen_mode, MODE_PICKER);
        state.picker_cursor = 0;
        while (state.picker_cursor < state.playlist_count && state.playlist_files.at(state.picker_cursor) != name)
            ++state.picker_cursor;
        press(BUTTON_B);
        pass();
        ASSERT_EQ(std::string(state.playlist_name), name);
        EXPECT_TRUE(shows_background(211, 6, 36, 11)) << "drawn over the TRACKS label";
        EXPECT_EQ(grab_region(25, 0, 185, 8), path_field) << "drawn over the path line";
        const ShownEnd playlist_shown =
            header_end_shown(grab_region(42, 8, 168, 9), state.playlist_path, 42, 8, 168, 9);
        ASSERT_NE(playlist_shown.font, nullptr) << "no end of the playlist's path is drawn whole";
        EXPECT_LE(width(playlist_shown.text, playlist_shown.font), 164);
    }
}


// The path line shows all that the font draws of accents above capitals and of tails below the
// line, in the window, whatever the folder's name.
TEST_F(MainScreen, PathLineShowsAccentsAndTailsWhole) {
    ShownFrame shown;
    // The letters c and d after an escape are written as escapes too, because a hex escape in C++
    // takes in every hex digit that follows it.
    for (const char* name : {"\xC3\x9Cn\xC3\xAF\x63\xC3\xB6\x64\xC3\xA9", "pj gy", "\xC3\x85ngstr\xC3\xB6m jq", "MUSIC"}) {
        SCOPED_TRACE(name);
        make_dir(name);
        start_loop();
        state.dir_cursor = 0;
        while (state.dir_cursor < state.dir_count && strcmp(state.dir_names.at(state.dir_cursor), name) != 0)
            ++state.dir_cursor;
        press(BUTTON_B);
        pass();
        ASSERT_EQ(std::string(state.current_dir), dir + "/" + name);
        // Reads the shown frame instead of the drawing surface. With no match the text is empty,
        // so the search for the name fails as it should.
        const std::string path_shown = header_end_shown(shown.region(25, 0, 185, 8), state.current_dir, 25, 0, 185, 8).text;
        EXPECT_NE(path_shown.find(name), std::string::npos) << path_shown;
        TearDown();
        SetUp();
    }
}

TEST_F(MainScreen, ProgressKnobPositions) {
    struct Case {
        float progress;
        int knob_x;
        bool knob_at_start;
    } cases[] = {{0, 27, true}, {50, 127, false}, {100, 227, false}};
    for (const Case& c : cases) {
        state.progress = c.progress;
        draw_main_screen();
        EXPECT_TRUE(shows_sprite(sprite::progress_knob, c.knob_x, 172)) << c.progress;
        // Away from the start, the place at x 27 must be free of a knob. At progress 0 that is
        // where the knob belongs.
        if (!c.knob_at_start) {
            EXPECT_FALSE(shows_sprite(sprite::progress_knob, 27, 172)) << c.progress;
        }
    }
}

// The length text and the counter are checked against the same glyphs drawn at the positions
// the layout gives, one piece at a time.
struct Piece {
    const char* text;
    int x, y;
};

class MainScreenText : public MainScreen {
protected:
    // Draws over the given region of the screen, so a caller grabs the player's picture before
    // calling. `nine` picks the 9-point font, otherwise the 7-point one is used.
    std::vector<uint32_t> reference(int x, int y, int w, int h, const std::vector<Piece>& pieces, bool nine) {
        restore_region(x, y, w, h);
        Rgb c = text_colour_rgb();
        for (const Piece& p : pieces) {
            if (nine) {
                draw_text_9(state.screen, p.text, p.x, p.y, c.r, c.g, c.b);
            } else {
                draw_text_7(state.screen, p.text, p.x, p.y, c.r, c.g, c.b);
            }
        }
        return grab_region(x, y, w, h);
    }
};

TEST_F(MainScreenText, TrackLengthMinutesAlwaysStartAt254) {
    struct Case {
        int length;
        std::vector<Piece> pieces;
    } cases[] = {
        {65, {{"1", 254, 171}, {":", 260, 171}, {"0", 264, 171}, {"5", 269, 171}}},
        {600, {{"10", 254, 171}, {":", 260, 171}, {"0", 264, 171}, {"0", 269, 171}}},
        {754, {{"12", 254, 171}, {":", 260, 171}, {"34", 264, 171}}},
    };
    for (const Case& c : cases) {
        state.track_length = c.length;
        state.progress = 50;    // keeps the knob away from the text
        state.screen_view = 3;  // and the view label (no row for 3)
        draw_main_screen();
        std::vector<uint32_t> shown = grab_region(250, 171, 40, 12);
        EXPECT_EQ(reference(250, 171, 40, 12, c.pieces, false), shown) << c.length;
    }
}

TEST_F(MainScreenText, EmptyListCounterReadsOneOfZero) {
    fill_lists(1, 0);
    // Blackened first, so a match also proves that the draw restores the background under the
    // counter.
    black_out(210, 9, 110, 9);
    draw_main_screen();
    std::vector<uint32_t> shown = grab_region(210, 9, 110, 9);
    EXPECT_EQ(reference(210, 9, 110, 9, {{"1/0", 248, 7}}, true), shown);
    EXPECT_GT(count_colour(248, 9, 20, 9, text_rgb()), 3);
}

TEST_F(MainScreen, SettingIndicatorsShowTheirRowsAndNothingOutOfRange) {
    state.screen_setup = 2;
    state.cpu_speed = 3;
    state.screen_view = 0;
    state.progress = 80;  // the knob covers row 178 of the CPU label only
    draw_main_screen();
    EXPECT_TRUE(shows_sprite(sprite::setup_label(2), 35, 178));
    // At progress 80 the knob stands at x 27 + 160 = 187, inside the label. Dropping the sprite's
    // first row and comparing from y 179 leaves the knob's row out.
    SheetRect cpu_below_knob = sprite::cpu_label(3);
    cpu_below_knob.y += 1;
    cpu_below_knob.h -= 1;
    EXPECT_TRUE(shows_sprite(cpu_below_knob, 152, 179));
    EXPECT_TRUE(shows_sprite(sprite::view_label(0), 225, 178));

    // None of these three values has a label, being past the last one or below the first.
    state.screen_setup = 4;
    state.cpu_speed = -1;
    state.screen_view = 3;
    black_out(35, 178, 96, 8);
    black_out(152, 178, 52, 8);
    black_out(225, 178, 91, 8);
    draw_main_screen();
    // Row 178 carries the knob, the list restore reaches row 184, and a label would also
    // cover row 185.
    EXPECT_TRUE(shows_background(35, 179, 96, 6));
    EXPECT_TRUE(shows_background(152, 179, 52, 6));
    EXPECT_TRUE(shows_background(225, 179, 91, 6));
    // A label drawn at y 178 is 8 rows high and would end in row 185. That row still being black
    // across the full width shows that none was drawn.
    EXPECT_EQ(count_colour(35, 185, 96, 1, 0x000000), 96);
    EXPECT_EQ(count_colour(152, 185, 52, 1, 0x000000), 52);
    EXPECT_EQ(count_colour(225, 185, 91, 1, 0x000000), 91);
}

TEST_F(MainScreen, PlaylistLineShowsNoneOrThePlaylist) {
    draw_main_screen();
    EXPECT_GT(count_colour(46, 8, 40, 9, text_rgb()), 0) << "\"None\"";
    std::vector<uint32_t> none = grab_region(0, 8, 211, 9);

    state.playlist_loaded = 1;
    copy_text(state.playlist_path, "/card/lists/evening.m3u");
    draw_main_screen();
    EXPECT_NE(grab_region(0, 8, 211, 9), none);
    EXPECT_GT(count_colour(46, 8, 150, 9, text_rgb()), 8);
}

TEST_F(MainScreen, PlaylistLineLeftAloneWhileCountingDownOrLocked) {
    struct Case {
        int countdown;
        int mode;
    } cases[] = {{3, MODE_BROWSER}, {0, MODE_LOCKED}};
    // Either condition is enough by itself: a running countdown in the browser, or the locked mode
    // with the countdown at 0. The field stays black in its 210 * 9 pixels, so not even its
    // background is restored.
    for (const Case& c : cases) {
        state.lcd_countdown = c.countdown;
        state.screen_mode = c.mode;
        black_out(0, 8, 210, 9);  // x 210 on belongs to the counter
        draw_main_screen();
        EXPECT_EQ(count_colour(0, 8, 210, 9, 0x000000), 210 * 9) << c.countdown << " " << c.mode;
    }
}
