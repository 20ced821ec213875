/*
 * Paints the menus, the two browsers and the delete question over the main screen. The fixed menu
 * texts are rows of position, font, colour and condition; one template draws them and leaves out
 * rows whose condition differs from a deciding number the menu passes in. draw_overlays chooses by
 * screen mode and browser flags what is shown, and draws each panel before the texts that lie on
 * it. The state is only read here, and the caller presents the finished screen.
 */
#include "screen/overlays.h"

#include "core/state.h"
#include "screen/skin.h"
#include "screen/text.h"

namespace {
enum class Font { TINY, SMALL, NORMAL };  // font_7, font_8, font_9

// This takes -1 out of use as a condition: a row cannot be tied to a deciding number of -1.
constexpr int ALWAYS = -1;

// One text of a menu. `when` is ALWAYS, or the value the menu's deciding number must have
// for the text to be shown.
struct MenuText {
    const char* text;
    int x, y;
    Font font;
    Rgb colour;
    int when;
};

// N is deduced from the argument, so a table must be passed as an array; a pointer to its first
// row would not compile.
template <size_t N>
void draw_menu_texts(const MenuText (&texts)[N], int deciding) {
    for (const MenuText& m : texts) {
        // In the options menu, for example, a deciding number of 1 skips "DELETE SELECTED SONG"
        // and draws "REMOVE FROM PLAYLIST" at the same place. A number that matches neither row
        // leaves that place empty.
        if (m.when != ALWAYS && m.when != deciding) continue;
        const Rgb c = m.colour;
        if (m.font == Font::TINY)
            draw_text_7(state.screen, m.text, m.x, m.y, c.r, c.g, c.b);
        else if (m.font == Font::SMALL)
            draw_text_8(state.screen, m.text, m.x, m.y, c.r, c.g, c.b);
        else
            draw_text_9(state.screen, m.text, m.x, m.y, c.r, c.g, c.b);
    }
}

// Name of a setting's value; a value outside the list has none.
template <size_t N>
const char* value_name(const char* const (&names)[N], int value) {
    return (value >= 0 && value < static_cast<int>(N)) ? names[value] : "";
}

// In this and the next three lists the position is the setting's stored value, so reordering the
// names would label settings wrongly.
const char* const SETUP_NAMES[] = {"ALWAYS ON", "AUTO OFF", "AUTO OFF+LOCKUP", "ALWAYS ON+LOCKUP"};
// Not sorted by speed: value 2 is "130Mhz" and value 5 is "150Mhz".
const char* const CPU_NAMES[] = {"140Mhz", "VARIABLE", "130Mhz", "115Mhz", "100Mhz", "150Mhz"};
const char* const VIEW_NAMES[] = {"FILE LIST", "SINGLE SONG INFO", "LIST & PICTURES"};
const char* const REPLAY_GAIN_NAMES[] = {"REPLAYGAIN: OFF", "REPLAYGAIN: TRACK", "REPLAYGAIN: ALBUM"};

constexpr Font F7 = Font::TINY;
constexpr Font F8 = Font::SMALL;
constexpr Font F9 = Font::NORMAL;

// Shown by playlist_loaded: 0 deletes the file, 1 removes it from the playlist.
const MenuText OPTIONS_TEXTS[] = {
    {"OPTIONS", 240, 56, F9, GREEN, ALWAYS},
    {"PLAYLISTS...", 231, 75, F9, WHITE, ALWAYS},
    {"PLAYER OPTIONS", 231, 85, F9, WHITE, ALWAYS},
    {"MUSIC SEARCH...", 231, 95, F9, WHITE, ALWAYS},
    {"EXIT Vesperon", 231, 105, F9, WHITE, ALWAYS},
    {"LOCKUP MODE", 241, 115, F9, WHITE, ALWAYS},
    {"B)", 212, 75, F9, KEY_BLUE, ALWAYS},
    {"A)", 212, 85, F9, KEY_BLUE, ALWAYS},
    {"Y)", 212, 95, F9, KEY_BLUE, ALWAYS},
    {"X)", 212, 105, F9, KEY_BLUE, ALWAYS},
    {"L+R)", 214, 115, F9, KEY_BLUE, ALWAYS},
    {"DELETE SELECTED SONG", 210, 135, F8, WHITE, 0},
    {"REMOVE FROM PLAYLIST", 210, 135, F8, WHITE, 1},
    {"START", 248, 127, F8, KEY_BLUE, ALWAYS},
    {"EXIT MENU", 255, 145, F8, WHITE, ALWAYS},
    {"SELECT :", 222, 145, F8, KEY_BLUE, ALWAYS},
};

// Shown by whether the list has entries (1) or not (0).
const MenuText SKIN_BROWSER_TEXTS[] = {
    {"SKIN BROWSER", 225, 56, F9, GREEN, ALWAYS},
    {"SAMPLE SKIN", 231, 135, F9, WHITE, 1},
    {"SAVE AS DEFAULT", 225, 145, F9, WHITE, 1},
    {"B)", 212, 137, F9, KEY_BLUE, 1},
    {"A)", 212, 147, F9, KEY_BLUE, 1},
    {"No skins found", 212, 88, F9, GREEN, 0},
    {"  in this DIR.", 232, 98, F9, GREEN, 0},
    {"EXIT MENU", 255, 155, F8, WHITE, ALWAYS},
    {"SELECT :", 222, 155, F8, KEY_BLUE, ALWAYS},
};

// Shown by whether playlists were found (1) or not (0). "NEW PLAYLIST" has a row for each case, as
// it stands below "LOAD PLAYLIST" at y 145 in one and alone at y 141 in the other.
const MenuText PLAYLIST_BROWSER_TEXTS[] = {
    {"PLAYLIST BROWSER", 216, 56, F9, GREEN, ALWAYS},
    {"LOAD PLAYLIST", 228, 135, F9, WHITE, 1},
    {"NEW PLAYLIST", 228, 145, F9, WHITE, 1},
    {"B)", 212, 135, F9, KEY_BLUE, 1},
    {"A)", 212, 145, F9, KEY_BLUE, 1},
    {"No playlists found", 212, 78, F9, GREEN, 0},
    {"  in this DIR.", 242, 88, F9, GREEN, 0},
    {"You can press A", 212, 103, F9, WHITE, 0},
    {"to make a new one.", 242, 113, F9, WHITE, 0},
    {"NEW PLAYLIST", 228, 141, F9, WHITE, 0},
    {"A)", 212, 141, F9, KEY_BLUE, 0},
    {"EXIT MENU", 255, 155, F8, WHITE, ALWAYS},
    {"SELECT :", 222, 155, F8, KEY_BLUE, ALWAYS},
};
}  // namespace

void draw_options_menu() { draw_menu_texts(OPTIONS_TEXTS, state.playlist_loaded); }

void draw_player_options_menu() {
    // Built anew on each call, unlike the tables above, because four of its rows name the current
    // value of a setting.
    const MenuText texts[] = {
        {"PLAYER OPTIONS", 222, 56, F9, GREEN, ALWAYS},
        {"SCREEN SETUP:", 223, 75, F9, WHITE, ALWAYS},
        {value_name(SETUP_NAMES, state.screen_setup), 212, 85, F9, OPTION_GREY, ALWAYS},
        {"CPU SPEED:", 223, 98, F9, WHITE, ALWAYS},
        {value_name(CPU_NAMES, state.cpu_speed), 212, 108, F9, OPTION_GREY, ALWAYS},
        {"SCREEN VIEW:", 223, 121, F9, WHITE, ALWAYS},
        {value_name(VIEW_NAMES, state.screen_view), 212, 131, F9, OPTION_GREY, ALWAYS},
        {"B)", 212, 75, F9, KEY_BLUE, ALWAYS},
        {"A)", 212, 98, F9, KEY_BLUE, ALWAYS},
        {"Y)", 212, 121, F9, KEY_BLUE, ALWAYS},
        {"X)", 212, 142, F9, KEY_BLUE, ALWAYS},
        {"SKIN LOADER", 223, 142, F9, WHITE, ALWAYS},
        {"EXIT MENU", 255, 154, F8, WHITE, ALWAYS},
        {"SELECT :", 222, 154, F8, KEY_BLUE, ALWAYS},
        // Below the menu's own lines, in the smallest font: the room the panel has left.
        {"START)", 212, 162, F7, KEY_BLUE, ALWAYS},
        {value_name(REPLAY_GAIN_NAMES, state.replay_gain), 237, 162, F7, OPTION_GREY, ALWAYS},
    };
    // The 0 decides nothing here, as each row is marked ALWAYS.
    draw_menu_texts(texts, 0);
}

// The count is reduced to 0 or 1 because the rows compare for equality: a plain count of 5 would
// hide the rows meant for a list with entries.
void draw_skin_browser() { draw_menu_texts(SKIN_BROWSER_TEXTS, state.skin_count != 0 ? 1 : 0); }

void draw_playlist_browser() { draw_menu_texts(PLAYLIST_BROWSER_TEXTS, state.playlist_count != 0 ? 1 : 0); }

// Draws the names for either browser, `skins` choosing the table and its count together. Both
// lists share picker_cursor; at or past the end of the chosen list it leaves the panel without
// names.
void draw_picker_list(bool skins) {
    const PathTable<SMALL_LIST_CAPACITY>& names = skins ? state.skin_files : state.playlist_files;
    const int count = skins ? state.skin_count : state.playlist_count;
    const Rgb other = list_colour_rgb();
    // The list starts at the selected entry; the panel has room for five lines.
    int r = 94;
    // r runs 105, 116, 127, 138, 149, which puts the names at y 74, 85, 96, 107 and 118; the sixth
    // step gives 160 and ends the loop. Entries before the cursor are not shown, so the red one is
    // the top line.
    for (int i = state.picker_cursor; i < count; ++i) {
        r += 11;
        if (r > 154) break;
        const Rgb c = (i == state.picker_cursor) ? RED : other;
        draw_text_11(state.screen, names.at(i), 214, r - 31, c.r, c.g, c.b);
    }
}

void draw_confirm_question() {
    // The file list has already been drawn here, and its lines would show through the question
    // without this.
    restore_region(0, 30, 320, 43);
    const Rgb c = RED;
    // The same test as in the options menu: with a playlist loaded the question is about its
    // entry, otherwise about the file itself.
    if (state.playlist_loaded == 1) {
        draw_text_14(state.screen, "Are you sure you want to remove this", 35, 30, c.r, c.g, c.b);
        draw_text_14(state.screen, "file from this playlist? Y=Yes X=No", 43, 50, c.r, c.g, c.b);
    } else {
        draw_text_18(state.screen, "Are you sure you want to", 50, 30, c.r, c.g, c.b);
        draw_text_18(state.screen, "DELETE this file? Y=Yes X=No", 35, 50, c.r, c.g, c.b);
    }
}

// Called by the main screen itself, after the progress knob and the track length, and not through
// draw_overlays.
void draw_monitor_strip() {
    draw_sprite(sprite::rewind_mark, 2, 171);
    draw_sprite(sprite::forward_mark, 285, 172);
    // This rule and the strip restored below it are 201 pixels wide, so they end where the menu
    // panel begins at x 201.
    blit_region(state.skin, state.screen, 0, 171, 0, 154, 201, 2);
    restore_region(0, 156, 201, 14);
    const Rgb c = WHITE;
    draw_text_12(state.screen, "   << RR/FF MONITOR >>", 20, 157, c.r, c.g, c.b);
}

// The order of the tests is the order of layers. The modes exclude one another, being values of
// one field, but the browser flags are separate from them, so a browser can be drawn on top of a
// menu that is still active.
void draw_overlays() {
    if (state.screen_mode == MODE_OPTIONS) {
        draw_sprite(sprite::menu_panel, 201, 53);
        draw_options_menu();
        draw_sprite(sprite::rewind_mark, 2, 171);
    }
    if (state.screen_mode == MODE_PLAYER_OPTIONS) {
        draw_sprite(sprite::menu_panel, 201, 53);
        draw_player_options_menu();
    }
    if (state.playlist_browser_open == 1) {
        draw_sprite(sprite::picker_panel, 201, 53);
        draw_playlist_browser();
        draw_picker_list(false);
        // Follows the names, which are not cut to the panel's width, so the edge lies over a long
        // one where it reaches x 309.
        draw_sprite(sprite::picker_edge, 309, 73);
    }
    if (state.skin_browser_open == 1) {
        draw_sprite(sprite::picker_panel, 201, 53);
        draw_skin_browser();
        draw_picker_list(true);
        draw_sprite(sprite::picker_edge, 309, 73);
    }
    if (state.screen_mode == MODE_CONFIRM_DELETE) draw_confirm_question();
}
