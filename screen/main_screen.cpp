#include "screen/main_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "library/pictures.h"
#include "screen/keyboard_view.h"
#include "screen/overlays.h"
#include "screen/skin.h"
#include "screen/song_info.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
// The list shows at most ten lines, at row_y 30 .. 165; the loops stop well below the window.
constexpr int ROW_STEP = 15;
constexpr int ROW_VISIBLE_MAX = 174;
constexpr int ROW_LOOP_END = 200;

bool row_visible(int row_y) { return row_y > ROW_STEP && row_y <= ROW_VISIBLE_MAX; }

void draw_dir_line(int i, int row_y, bool wide) {
    const int icon_x = wide ? 153 : 4;
    if (i == 0) {
        // The parent entry is only ever on screen as the selected line.
        draw_sprite(sprite::icon_up, icon_x, row_y - 10);
        draw_text_14(state.screen, "..(Up)", wide ? 167 : 22, row_y - 11, RED.r, RED.g, RED.b);
        return;
    }
    Rgb c = (i == state.dir_cursor) ? text_colour_rgb() : list_colour_rgb();
    draw_text_14(state.screen, state.dir_names.at(i), wide ? 169 : 22, row_y - 12, c.r, c.g, c.b);
    draw_sprite(sprite::icon_folder, icon_x, row_y - 10);
}

void draw_file_line(int i, int row_y, bool wide) {
    Rgb c = (i == state.file_cursor && cursor_in_files()) ? RED : list_colour_rgb();
    const char* text = list_entry_text(state.music_files.at(i));
    if (wide) {
        draw_text_11(state.screen, text, 153, row_y - 10, c.r, c.g, c.b);
    } else {
        draw_text_14(state.screen, text, 4, row_y - 12, c.r, c.g, c.b);
    }
}

// The selected entry is always the first line: directories from dir_cursor, then files from
// file_cursor. The single-song view keeps one line of each.
void draw_list() {
    const bool wide = state.screen_view != 0;
    const bool one_line = state.screen_view == 1;
    int row_y = ROW_STEP;
    restore_region(0, 17, 320, 168);
    for (int i = state.dir_cursor; i < state.dir_count; ++i) {
        row_y += ROW_STEP;
        if (row_y > ROW_LOOP_END) break;
        if (row_visible(row_y)) draw_dir_line(i, row_y, wide);
        if (one_line) break;
    }
    for (int i = state.file_cursor; i < state.music_count; ++i) {
        row_y += ROW_STEP;
        if (row_y > ROW_LOOP_END) break;
        if (row_visible(row_y)) draw_file_line(i, row_y, wide);
        if (one_line) break;
    }
}

void draw_setting_indicators() {
    if (state.screen_setup >= 0 && state.screen_setup <= 3) draw_sprite(sprite::setup_label(state.screen_setup), 35, 178);
    if (state.cpu_speed >= 0 && state.cpu_speed <= 5) draw_sprite(sprite::cpu_label(state.cpu_speed), 152, 178);
    if (state.screen_view >= 0 && state.screen_view <= 2) draw_sprite(sprite::view_label(state.screen_view), 225, 178);
}

void draw_track_counter() {
    char counter[50];
    snprintf(counter, sizeof counter, "%d/%d", state.file_cursor + 1, state.music_count);
    restore_region(210, 9, 110, 9);
    Rgb c = text_colour_rgb();
    draw_text_9(state.screen, counter, 248, 7, c.r, c.g, c.b);
}

// The lock banner owns the top bar while locked or counting down.
void draw_header_playlist_line() {
    if (state.lcd_countdown != 0 || state.screen_mode == MODE_LOCKED) return;
    restore_region(0, 8, 211, 9);
    if (state.playlist_loaded == 1) {
        draw_playlist_field(state.playlist_path, 6);
    } else {
        draw_playlist_field("None", 7);
    }
}
}  // namespace

const char* list_entry_text(const char* entry) {
    if (state.playlist_loaded != 1) return entry;
    const char* slash = strrchr(entry, '/');
    return slash ? slash : entry;
}

// The knob stands on the bar from 0 % (x 27) to 100 % (x 227); past the end of the track it is
// not drawn, as it would stand on the length beside the bar.
void draw_progress_knob() {
    const float p = state.progress;
    if (p > 0 && p <= 100) draw_sprite(sprite::progress_knob, static_cast<int>(2 * p + 27), 172);
    if (p < 1) draw_sprite(sprite::progress_knob, 27, 172);
}

void long_length_text(int seconds, TTF_Font* font, int room, char (&text)[LONG_LENGTH_TEXT]) {
    const int h = seconds / 3600;
    snprintf(text, sizeof text, "%d:%02d:%02d", h, seconds / 60 % 60, seconds % 60);
    if (text_width(font, text) > room) snprintf(text, sizeof text, "%dh", h);
}

void draw_track_length() {
    Rgb c = text_colour_rgb();
    if (state.track_length >= LONG_LENGTH) {
        // The box runs from the bar's end to the page mark: the text ends where the minutes-and-
        // seconds layout would, or starts earlier when it is wider.
        constexpr int BOX_X = 248, BOX_END = 284, TEXT_X = 254;
        char text[LONG_LENGTH_TEXT];
        long_length_text(state.track_length, state.font_7, BOX_END - BOX_X, text);
        const int x = std::max(BOX_X, std::min(TEXT_X, BOX_END - text_width(state.font_7, text)));
        draw_text_7(state.screen, text, x, 171, c.r, c.g, c.b);
        return;
    }
    const int m = state.track_length / 60;
    const int s = state.track_length % 60;
    draw_number_7(state.screen, m, 254, 171, c.r, c.g, c.b);
    draw_text_7(state.screen, ":", 260, 171, c.r, c.g, c.b);
    if (s <= 9) {
        draw_text_7(state.screen, "0", 264, 171, c.r, c.g, c.b);
        draw_number_7(state.screen, s, 269, 171, c.r, c.g, c.b);
    } else {
        draw_number_7(state.screen, s, 264, 171, c.r, c.g, c.b);
    }
}

void draw_tag_texts() {
    Rgb c = text_colour_rgb();
    reopen_font(18);
    draw_text_current(state.screen, state.tag_title, 88, 191, c.r, c.g, c.b);
    reopen_font(10);
    draw_text_current(state.screen, state.tag_artist, 209, 214, c.r, c.g, c.b);
    reopen_font(9);
    draw_text_current(state.screen, state.tag_album, 209, 228, c.r, c.g, c.b);
}

void draw_main_screen() {
    draw_list();
    if (state.screen_view == 2 && cursor_in_files() && strlen(state.track_path) > 1) show_picture();
    if (state.screen_view == 1) draw_song_info();
    draw_overlays();
    draw_setting_indicators();
    draw_progress_knob();
    draw_track_length();
    draw_track_counter();
    draw_header_playlist_line();
    if (state.screen_mode == MODE_OPTIONS) draw_monitor_strip();
    if (state.keyboard_shown == 1) draw_keyboard();
    if (state.screen_mode == MODE_PLAYLIST_EDITOR) draw_playlist_editor();
    present_screen();
}
