/*
 * Paints the on-screen keyboard with its entry line, and the playlist editor with its header, help
 * lines and latest additions, onto state.screen. Both functions only read the shared state and
 * leave presenting the result to the caller. When both are shown, the main screen draws the
 * keyboard first, so the editor's black help area then covers it from y 208 down.
 */
#include "screen/keyboard_view.h"

#include <cstdio>

#include "core/state.h"
#include "screen/skin.h"
#include "screen/text.h"

namespace {
constexpr int KEYBOARD_Y = 207;
constexpr int KEY_GROUP_WIDTH = 39;
constexpr int EDITOR_LINES = 4;
constexpr int EDITOR_LINE_STEP = 12;

// The two-pixel rule of the sheet that frames the editor's header row.
void draw_editor_rule(int y) { blit_region(state.skin, state.screen, 0, 171, 0, static_cast<int16_t>(y), 320, 2); }
}  // namespace

void draw_keyboard() {
    draw_sprite(sprite::keyboard_panel, 0, KEYBOARD_Y);
    // key_column is a pixel x, not the number of a group: at 100 the frame's sides are drawn at x
    // 100 and 139.
    int k = state.key_column;
    draw_sprite(sprite::key_frame_vertical, k, KEYBOARD_Y);
    draw_sprite(sprite::key_frame_vertical, k + KEY_GROUP_WIDTH, KEYBOARD_Y);
    draw_sprite(sprite::key_frame_horizontal, k, KEYBOARD_Y);
    // Clears the entry line first, or letters of a longer text drawn before would show beside the
    // new one.
    restore_region(87, 194, 230, 13);
    if (state.screen_mode == MODE_PLAYLIST_NAME || state.screen_mode == MODE_PLAYLIST_EDITOR)
        draw_sprite(sprite::playlist_name_label, 87, 189);
    else if (state.screen_mode == MODE_SEARCH_ENTRY)
        draw_sprite(sprite::search_for_label, 87, 189);
    draw_text_11(state.screen, state.entry_text, 90, 193, ENTRY_RED.r, ENTRY_RED.g, ENTRY_RED.b);
}

void draw_playlist_editor() {
    draw_editor_rule(104);
    restore_region(0, 106, 320, 66);
    // Follows the restore, which covers y 106 to 171 and would wipe this rule; the one at 104 lies
    // just above that area.
    draw_editor_rule(116);

    draw_text_11(state.screen, "Playlist:", 5, 104, WHITE.r, WHITE.g, WHITE.b);
    char count[16];
    snprintf(count, sizeof count, "%d", state.editor_count);
    draw_text_11(state.screen, count, 244, 104, WHITE.r, WHITE.g, WHITE.b);
    draw_text_11(state.screen, "Tracks:", 202, 104, ENTRY_RED.r, ENTRY_RED.g, ENTRY_RED.b);
    draw_text_11(state.screen, state.entry_text, 50, 104, ENTRY_RED.r, ENTRY_RED.g, ENTRY_RED.b);

    // The bottom panel's button bar gives way to the editor's help lines.
    fill_rect(0, 208, 320, 32, 0, 0, 0);
    draw_text_11(state.screen, "B) Add Song A) Add DIR contents X) Delete last addition", 5, 210, WHITE.r, WHITE.g,
                 WHITE.b);
    draw_text_11(state.screen, "SELECT = Exit editor.  START = Save current list to SD.", 5, 225, WHITE.r, WHITE.g,
                 WHITE.b);

    // Newest first: with 6 entries the indexes 5, 4, 3 and 2 are drawn at y 118, 130, 142 and 154.
    // The second bound stops a short list from reaching an index below 0.
    for (int k = 1; k <= EDITOR_LINES && k <= state.editor_count; ++k)
        draw_text_11(state.screen, state.editor_entries.at(state.editor_count - k), 4, 106 + EDITOR_LINE_STEP * k,
                     EDITOR_WHITE.r, EDITOR_WHITE.g, EDITOR_WHITE.b);
}
