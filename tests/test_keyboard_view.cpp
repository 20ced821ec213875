#include <SDL/SDL.h>

#include <string>

#include "screen/keyboard_view.h"
#include "screen/text.h"
#include "tests/harness.h"

namespace {
constexpr uint32_t FRAME_RED = 0xFF0000;

class KeyboardView : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        load_builtin_skin();
    }

    enum class Ground { SHEET, BLACK };

    // True when the screen area (x, y, w, h) is exactly its ground (the sheet's background, or
    // black) with `text` drawn over it at (tx, ty) by draw_text_11 in colour c.
    bool shows_text(const std::string& text, int tx, int ty, Rgb c, int x, int y, int w, int h,
                    Ground ground = Ground::SHEET) const {
        SDL_PixelFormat* f = state.screen->format;
        SDL_Surface* expected =
            SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, f->Rmask, f->Gmask, f->Bmask, f->Amask);
        if (ground == Ground::SHEET) blit_region(state.skin, expected, x, y, x, y, w, h);
        draw_text_11(expected, text.c_str(), tx, ty, c.r, c.g, c.b);
        bool same = true;
        for (int dy = 0; dy < h && same; ++dy) {
            const Uint32* want = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(expected->pixels) +
                                                                 (y + dy) * expected->pitch);
            for (int dx = 0; dx < w && same; ++dx) {
                Uint8 r, g, b;
                SDL_GetRGB(want[x + dx], expected->format, &r, &g, &b);
                same = pixel(x + dx, y + dy) == ((uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
            }
        }
        SDL_FreeSurface(expected);
        return same;
    }

    void draw_editor_with(int count) {
        state.screen_mode = MODE_PLAYLIST_EDITOR;
        copy_text(state.entry_text, "mix.m3u");
        // Entries of different lengths, so a line drawn from the wrong entry cannot pass.
        for (int i = 0; i < count; ++i)
            state.editor_entries.set(i, ("/music/" + std::string(static_cast<size_t>(i + 1) * 3, 'M') + ".mp3").c_str());
        state.editor_count = count;
        draw_playlist_editor();
    }

    // The band of the editor line at y, below the ink that the line above can leave.
    bool editor_line_shows(int entry, int y) const {
        return shows_text(state.editor_entries.at(entry), 4, y, EDITOR_WHITE, 0, y + 2, 320, 10);
    }
    bool editor_line_empty(int y) const { return shows_background(0, y + 2, 320, 10); }
};

TEST_F(KeyboardView, FrameAtColumn78) {
    state.screen_mode = MODE_SEARCH_ENTRY;
    state.key_column = 78;
    draw_keyboard();
    // Panel first, then the frame on top of it.
    EXPECT_EQ(pixel(10, 230), sheet_pixel(10, 302 + 23));
    EXPECT_EQ(pixel(300, 215), sheet_pixel(300, 302 + 8));
    for (int y = 207; y < 240; ++y) {
        EXPECT_EQ(pixel(78, y), FRAME_RED) << "left line, y " << y;
        EXPECT_EQ(pixel(117, y), FRAME_RED) << "right line, y " << y;
    }
    for (int x = 78; x <= 116; ++x) EXPECT_EQ(pixel(x, 207), FRAME_RED) << "top line, x " << x;
    // Open at the bottom and one column wide: no red inside or next to the frame.
    EXPECT_NE(pixel(97, 239), FRAME_RED);
    EXPECT_NE(pixel(77, 220), FRAME_RED);
    EXPECT_NE(pixel(118, 220), FRAME_RED);
    EXPECT_NE(pixel(79, 220), FRAME_RED);
    // The other columns carry no frame.
    EXPECT_EQ(pixel(39, 207), sheet_pixel(39, 302));
    EXPECT_EQ(pixel(156, 220), sheet_pixel(156, 302 + 13));
}

TEST_F(KeyboardView, LabelFollowsTheMode) {
    struct Case {
        int mode;
        const SheetRect* label;  // null: no label drawn
    } cases[] = {
        {MODE_PLAYLIST_NAME, &sprite::playlist_name_label},
        {MODE_PLAYLIST_EDITOR, &sprite::playlist_name_label},
        {MODE_SEARCH_ENTRY, &sprite::search_for_label},
        {MODE_BROWSER, nullptr},
    };
    for (const Case& c : cases) {
        restore_region(0, 0, 320, 240);
        state.screen_mode = c.mode;
        draw_keyboard();
        if (c.label)
            EXPECT_TRUE(shows_sprite(*c.label, 87, 189)) << "mode " << c.mode;
        else
            EXPECT_TRUE(shows_background(87, 189, 58, 5)) << "mode " << c.mode;
    }
    // The two labels differ, so the checks above tell them apart.
    ASSERT_FALSE(shows_sprite(sprite::playlist_name_label, 62, 287));
}

TEST_F(KeyboardView, EntryFieldIsRestoredAndShowsTheTextInRed) {
    state.screen_mode = MODE_PLAYLIST_NAME;
    SDL_Rect field{87, 194, 230, 13};
    SDL_FillRect(state.screen, &field, SDL_MapRGB(state.screen->format, 9, 9, 9));
    draw_keyboard();
    EXPECT_TRUE(shows_background(87, 194, 230, 13));

    copy_text(state.entry_text, "blue train");
    draw_keyboard();
    EXPECT_TRUE(shows_text("blue train", 90, 193, ENTRY_RED, 87, 194, 230, 13));
    EXPECT_FALSE(shows_background(87, 194, 230, 13));
}

TEST_F(KeyboardView, EditorListsTheFourNewestEntriesNewestFirst) {
    draw_editor_with(6);
    EXPECT_TRUE(editor_line_shows(5, 118));
    EXPECT_TRUE(editor_line_shows(4, 130));
    EXPECT_TRUE(editor_line_shows(3, 142));
    EXPECT_TRUE(editor_line_shows(2, 154));
    EXPECT_TRUE(editor_line_empty(166));
    // The header counts every entry, not the four listed.
    EXPECT_TRUE(shows_text("6", 244, 104, WHITE, 243, 106, 20, 10));

    restore_region(0, 0, 320, 240);
    draw_editor_with(2);
    EXPECT_TRUE(editor_line_shows(1, 118));
    EXPECT_TRUE(editor_line_shows(0, 130));
    EXPECT_TRUE(editor_line_empty(142));
    EXPECT_TRUE(editor_line_empty(154));
    EXPECT_TRUE(shows_text("2", 244, 104, WHITE, 243, 106, 20, 10));
}

TEST_F(KeyboardView, EditorHeaderWithNoEntries) {
    // A rule this sheet draws in a colour of its own, over a screen band that is neither.
    SDL_Rect rule{0, 171, 320, 2};
    SDL_FillRect(state.skin, &rule, SDL_MapRGB(state.skin->format, 255, 0, 255));
    SDL_Rect band{0, 100, 320, 72};
    SDL_FillRect(state.screen, &band, SDL_MapRGB(state.screen->format, 9, 9, 9));
    draw_editor_with(0);
    EXPECT_TRUE(shows_sprite({0, 171, 320, 2}, 0, 104));
    EXPECT_TRUE(shows_sprite({270, 171, 50, 2}, 270, 116));  // right of the header texts
    EXPECT_TRUE(shows_text("Playlist:", 5, 104, WHITE, 0, 106, 48, 10));
    EXPECT_TRUE(shows_text("mix.m3u", 50, 104, ENTRY_RED, 48, 106, 150, 10));
    EXPECT_TRUE(shows_text("Tracks:", 202, 104, ENTRY_RED, 200, 106, 40, 10));
    EXPECT_TRUE(shows_text("0", 244, 104, WHITE, 243, 106, 20, 10));
    EXPECT_TRUE(shows_background(0, 118, 320, 54));
}

TEST_F(KeyboardView, EditorBlacksOutTheButtonBarUnderItsHelpLines) {
    draw_editor_with(1);
    EXPECT_TRUE(shows_text("B) Add Song A) Add DIR contents X) Delete last addition", 5, 210, WHITE, 0, 208, 320, 17,
                           Ground::BLACK));
    EXPECT_TRUE(shows_text("SELECT = Exit editor.  START = Save current list to SD.", 5, 225, WHITE, 0, 225, 320, 15,
                           Ground::BLACK));
}
}  // namespace
