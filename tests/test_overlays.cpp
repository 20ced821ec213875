/*
 * Checks the menus, the browsers, the delete question and the monitor strip by comparing pixels on
 * a 320 x 240 screen. The tests put values into the shared `state`, call the drawing code and then
 * build the same picture from sprites and tables of texts. For the panels, expect_panel saves what
 * the code drew before it paints the expected menu over the same place, and compares the two. The
 * screen holds the expected picture afterwards, so tests that draw several panels restore it
 * between them.
 */
#include <SDL/SDL_ttf.h>

#include <string>
#include <vector>

#include "screen/overlays.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"

namespace {
constexpr Rgb BLUE = KEY_BLUE;
constexpr Rgb GREY = OPTION_GREY;

using Texts = std::vector<ExpectedText>;

// Each row is text, left, top, font size and colour. Rows are painted in this order, so where two
// boxes overlap the later one lies on top.
const ExpectedText OPTIONS_HEAD[] = {
    {"OPTIONS", 240, 56, 9, GREEN},         {"PLAYLISTS...", 231, 75, 9, WHITE},
    {"PLAYER OPTIONS", 231, 85, 9, WHITE},  {"MUSIC SEARCH...", 231, 95, 9, WHITE},
    {"EXIT Vesperon", 231, 105, 9, WHITE},  {"LOCKUP MODE", 241, 115, 9, WHITE},
    {"B)", 212, 75, 9, BLUE},               {"A)", 212, 85, 9, BLUE},
    {"Y)", 212, 95, 9, BLUE},               {"X)", 212, 105, 9, BLUE},
    {"L+R)", 214, 115, 9, BLUE},
};
// Kept apart from the head because the optional delete line is drawn between the two.
const ExpectedText OPTIONS_FOOT[] = {
    {"START", 248, 127, 8, BLUE},
    {"EXIT MENU", 255, 145, 8, WHITE},
    {"SELECT :", 222, 145, 8, BLUE},
};

// Joins the texts in drawing order. A null `delete_line` leaves that row out and moves nothing
// else, as the foot has fixed places.
Texts options_texts(const char* delete_line) {
    Texts t(std::begin(OPTIONS_HEAD), std::end(OPTIONS_HEAD));
    if (delete_line) t.push_back({delete_line, 210, 135, 8, WHITE});
    t.insert(t.end(), std::begin(OPTIONS_FOOT), std::end(OPTIONS_FOOT));
    return t;
}
}  // namespace

class Overlays : public PlayerTest {
protected:
    // The override has to call the base set-up itself. googletest runs this before each test, so
    // each one starts with the built-in skin.
    void SetUp() override {
        PlayerTest::SetUp();
        load_builtin_skin();
    }

    // The panel at (201, 53) shows exactly `panel` with `texts` over it, drawn in order, and
    // then `after` (the browsers' file lines and edge). A difference is reported by the texts
    // whose boxes differ, then for the panel as a whole.
    void expect_panel(const SheetRect& panel, const Texts& texts, const std::function<void()>& after = [] {}) {
        // A text's rectangle with the pixels the tested code left there. `text` only borrows the
        // string, which is enough because the boxes live no longer than the call.
        struct Box {
            const char* text;
            int x, y, w, h;
            std::vector<uint32_t> drawn;
        };
        std::vector<Box> boxes;
        for (const ExpectedText& t : texts) {
            int w = 0, h = 0;
            // Boxes are measured with the font itself, since a text's width depends on it. A
            // failed ASSERT returns from this helper only; the calling test carries on.
            ASSERT_EQ(TTF_SizeText(font_of_size(t.size), t.text, &w, &h), 0);
            boxes.push_back({t.text, t.x, t.y, w, h, grab_region(t.x, t.y, w, h)});
        }
        // This copy must be taken before the sprite is drawn: taken later, it would compare the
        // expected picture with itself. It covers x 201 to 319 and y 53 to 171.
        const std::vector<uint32_t> drawn = grab_region(201, 53, 119, 119);
        draw_sprite(panel, 201, 53);
        for (const ExpectedText& t : texts) draw_expected(t);
        after();
        // The screen now holds the expected menu, so grabbing again gives the other side of the
        // comparison. EXPECT lets the loop name each differing text, and the check of the whole
        // panel also catches differences outside the boxes, such as a stray line.
        for (const Box& b : boxes)
            EXPECT_TRUE(grab_region(b.x, b.y, b.w, b.h) == b.drawn) << "\"" << b.text << "\" differs";
        EXPECT_TRUE(grab_region(201, 53, 119, 119) == drawn) << "panel differs from the expected menu";
    }

    // Numbers the names from 0: 8 with the stem "skin" gives skin0 to skin7. The count goes back
    // to zero first, so that a second case replaces the earlier names instead of adding to them.
    void fill_names(PathTable<SMALL_LIST_CAPACITY>& table, int& count, int n, const char* stem) {
        count = 0;
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(table.append(count, (std::string(stem) + std::to_string(i)).c_str()));
    }

    // The browser list lines: `first`..`last` from y 74 in steps of 11, the first in red.
    static std::function<void()> lines(const PathTable<SMALL_LIST_CAPACITY>& table, int first, int last) {
        // The table is captured by reference and must outlive the returned function. With `first`
        // 5 and `last` 7 the names land at y 74, 85 and 96; with 8 and 7 the loop draws none. The
        // edge is drawn either way, after the names, so it lies over a name that reaches x 309.
        return [&table, first, last] {
            for (int i = first, y = 74; i <= last; ++i, y += 11)
                draw_expected({table.at(i), 214, y, 11, i == first ? RED : list_colour_rgb()});
            draw_sprite(sprite::picker_edge, 309, 73);
        };
    }
};

TEST_F(Overlays, OptionsMenuShowsDeleteOrRemoveByPlaylistState) {
    struct Case {
        int playlist_loaded;
        const char* line;
    };
    for (const Case c : {Case{0, "DELETE SELECTED SONG"}, Case{1, "REMOVE FROM PLAYLIST"}, Case{2, nullptr}}) {
        SCOPED_TRACE(c.playlist_loaded);
        // The previous case left its expected menu here; without this, a menu that was not drawn
        // at all could go unnoticed.
        restore_region(0, 0, 320, 240);
        state.screen_mode = MODE_OPTIONS;
        state.playlist_loaded = c.playlist_loaded;
        draw_overlays();
        // Checked separately because the panel starts at x 201 and does not include this mark.
        EXPECT_TRUE(shows_sprite(sprite::rewind_mark, 2, 171));
        expect_panel(sprite::menu_panel, options_texts(c.line));
    }
}

TEST_F(Overlays, PlayerOptionsMenuShowsTheCurrentValuesInGrey) {
    struct Case {
        int setup, cpu, view, replay_gain;
        const char *setup_name, *cpu_name, *view_name, *replay_gain_name;
    };
    // Each row tests one value of all four settings at once. The last row goes past the upper end
    // for three of them and below zero for the view.
    const Case cases[] = {
        {2, 2, 1, 1, "AUTO OFF+LOCKUP", "130Mhz", "SINGLE SONG INFO", "REPLAYGAIN: TRACK"},
        {3, 5, 2, 2, "ALWAYS ON+LOCKUP", "150Mhz", "LIST & PICTURES", "REPLAYGAIN: ALBUM"},
        {0, 1, 0, 0, "ALWAYS ON", "VARIABLE", "FILE LIST", "REPLAYGAIN: OFF"},
        {4, 6, -1, 3, "", "", "", ""},  // values outside the lists show no name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpu);
        restore_region(0, 0, 320, 240);
        state.screen_mode = MODE_PLAYER_OPTIONS;
        state.screen_setup = c.setup;
        state.cpu_speed = c.cpu;
        state.screen_view = c.view;
        state.replay_gain = c.replay_gain;
        draw_overlays();
        Texts t = {
            {"PLAYER OPTIONS", 222, 56, 9, GREEN}, {"SCREEN SETUP:", 223, 75, 9, WHITE},
            {c.setup_name, 212, 85, 9, GREY},      {"CPU SPEED:", 223, 98, 9, WHITE},
            {c.cpu_name, 212, 108, 9, GREY},       {"SCREEN VIEW:", 223, 121, 9, WHITE},
            {c.view_name, 212, 131, 9, GREY},      {"B)", 212, 75, 9, BLUE},
            {"A)", 212, 98, 9, BLUE},              {"Y)", 212, 121, 9, BLUE},
            {"X)", 212, 142, 9, BLUE},             {"SKIN LOADER", 223, 142, 9, WHITE},
            {"EXIT MENU", 255, 154, 8, WHITE},     {"SELECT :", 222, 154, 8, BLUE},
            {"START)", 212, 162, 7, BLUE},         {c.replay_gain_name, 237, 162, 7, GREY},
        };
        expect_panel(sprite::menu_panel, t);
    }
}

TEST_F(Overlays, SkinBrowserListsFiveLinesFromTheCursor) {
    // The texts for a list that has entries. They are expected even with the cursor at the count,
    // when no names show.
    const Texts filled = {
        {"SKIN BROWSER", 225, 56, 9, GREEN},    {"SAMPLE SKIN", 231, 135, 9, WHITE},
        {"SAVE AS DEFAULT", 225, 145, 9, WHITE}, {"B)", 212, 137, 9, BLUE},
        {"A)", 212, 147, 9, BLUE},               {"EXIT MENU", 255, 155, 8, WHITE},
        {"SELECT :", 222, 155, 8, BLUE},
    };
    struct Case {
        int count, cursor, first, last;
    };
    // 8 skins at cursor 5: skins 5, 6 and 7; 12 at cursor 0: 0 to 4; a cursor at the count: none.
    for (const Case c : {Case{8, 5, 5, 7}, Case{12, 0, 0, 4}, Case{8, 8, 8, 7}}) {
        SCOPED_TRACE(c.cursor);
        restore_region(0, 0, 320, 240);
        fill_names(state.skin_files, state.skin_count, c.count, "skin");
        // Both browsers use MODE_PICKER; the open flag tells which one is drawn.
        state.skin_browser_open = 1;
        state.screen_mode = MODE_PICKER;
        state.picker_cursor = c.cursor;
        draw_overlays();
        expect_panel(sprite::picker_panel, filled, lines(state.skin_files, c.first, c.last));
    }
}

TEST_F(Overlays, PlaylistBrowserListsFiveLinesFromTheCursor) {
    fill_names(state.playlist_files, state.playlist_count, 12, "list");
    state.playlist_browser_open = 1;
    state.screen_mode = MODE_PICKER;
    state.picker_cursor = 0;
    draw_overlays();
    const Texts filled = {
        {"PLAYLIST BROWSER", 216, 56, 9, GREEN}, {"LOAD PLAYLIST", 228, 135, 9, WHITE},
        {"NEW PLAYLIST", 228, 145, 9, WHITE},    {"B)", 212, 135, 9, BLUE},
        {"A)", 212, 145, 9, BLUE},               {"EXIT MENU", 255, 155, 8, WHITE},
        {"SELECT :", 222, 155, 8, BLUE},
    };
    // Of the 12 names, list0 to list4 are expected at y 74 to 118, above the commands that start
    // at y 135.
    expect_panel(sprite::picker_panel, filled, lines(state.playlist_files, 0, 4));
}

TEST_F(Overlays, EmptyBrowsersShowTheirEmptyTextsAndNoLines) {
    state.screen_mode = MODE_PICKER;
    state.playlist_browser_open = 1;
    draw_overlays();
    expect_panel(sprite::picker_panel,
                 {
                     {"PLAYLIST BROWSER", 216, 56, 9, GREEN},
                     {"No playlists found", 212, 78, 9, GREEN},
                     {"  in this DIR.", 242, 88, 9, GREEN},
                     {"You can press A", 212, 103, 9, WHITE},
                     {"to make a new one.", 242, 113, 9, WHITE},
                     {"NEW PLAYLIST", 228, 141, 9, WHITE},
                     {"A)", 212, 141, 9, BLUE},
                     {"EXIT MENU", 255, 155, 8, WHITE},
                     {"SELECT :", 222, 155, 8, BLUE},
                 },
                 [] { draw_sprite(sprite::picker_edge, 309, 73); });

    restore_region(0, 0, 320, 240);
    // The mode stays the same, so this flag is cleared before the other is set, leaving only the
    // skin browser open.
    state.playlist_browser_open = 0;
    state.skin_browser_open = 1;
    draw_overlays();
    expect_panel(sprite::picker_panel,
                 {
                     {"SKIN BROWSER", 225, 56, 9, GREEN},
                     {"No skins found", 212, 88, 9, GREEN},
                     {"  in this DIR.", 232, 98, 9, GREEN},
                     {"EXIT MENU", 255, 155, 8, WHITE},
                     {"SELECT :", 222, 155, 8, BLUE},
                 },
                 [] { draw_sprite(sprite::picker_edge, 309, 73); });
}

TEST_F(Overlays, ConfirmQuestionHasAPlaylistFormAndADeleteForm) {
    struct Case {
        int playlist_loaded;
        ExpectedText first, second;
    };
    // Only 1 asks about removing from the playlist. 2 asks about deleting, like 0, although the
    // options menu shows no such line for it.
    const Case cases[] = {
        {1,
         {"Are you sure you want to remove this", 35, 30, 14, RED},
         {"file from this playlist? Y=Yes X=No", 43, 50, 14, RED}},
        {0, {"Are you sure you want to", 50, 30, 18, RED}, {"DELETE this file? Y=Yes X=No", 35, 50, 18, RED}},
        {2, {"Are you sure you want to", 50, 30, 18, RED}, {"DELETE this file? Y=Yes X=No", 35, 50, 18, RED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playlist_loaded);
        // Something on screen first, to see that the question's rectangle is restored.
        draw_sprite(sprite::black_fill, 100, 40);
        state.screen_mode = MODE_CONFIRM_DELETE;
        state.playlist_loaded = c.playlist_loaded;
        draw_overlays();
        // Compares rows 30 to 72 over the full width. The expected drawing has only the two lines,
        // so neither the black sprite nor the previous question may show through.
        EXPECT_TRUE(region_matches(0, 30, 320, 43, [&] {
            draw_expected(c.first);
            draw_expected(c.second);
        }));
    }
}

TEST_F(Overlays, MonitorStripReplacesThePageLegends) {
    // Gives the strip something to cover, so the comparison below also tests the background it
    // paints.
    draw_sprite(sprite::black_fill, 0, 150);
    draw_monitor_strip();
    EXPECT_TRUE(shows_sprite(sprite::rewind_mark, 2, 171));
    EXPECT_TRUE(shows_sprite(sprite::forward_mark, 285, 172));
    // Covers x 0 to 200, stopping where the menu panels begin. The copy from the skin comes before
    // the text, which would otherwise risk being painted over.
    EXPECT_TRUE(region_matches(0, 154, 201, 16, [] {
        blit_region(state.skin, state.screen, 0, 171, 0, 154, 201, 2);
        draw_expected({"   << RR/FF MONITOR >>", 20, 157, 12, WHITE});
    }));
}
