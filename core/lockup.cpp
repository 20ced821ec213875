#include "core/lockup.h"

#include <algorithm>

#include "core/main_loop.h"

#include "core/state.h"
#include "device/buttons.h"
#include "device/clock.h"
#include "device/display.h"
#include "device/registers.h"
#include "playback/position_file.h"
#include "playback/sequence.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
// Blacks out a rectangle with (part of) the sheet's black block.
void black_fill(int x, int y, int w, int h) {
    blit_region(state.skin, state.screen, sprite::black_fill.x, sprite::black_fill.y, static_cast<int16_t>(x),
                static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h));
}

// Counts a press towards a skip; the third within one displayed second skips, and only from
// the file part of a non-empty list.
void count_skip_press(void (*skip)()) {
    ++state.skip_presses;
    if (state.skip_presses < 3) return;
    if (cursor_in_files() && state.music_count > 0) skip();
    state.skip_presses = 0;
}

void unlock() {
    state.screen_mode = MODE_BROWSER;
    state.unlock_step = 0;
    state.skin_browser_open = 0;
    state.playlist_browser_open = 0;
    state.lcd_countdown = 0;
    state.lcd_off = 0;
    state.keyboard_shown = 0;
    // The banners blacked out parts of the header and the bottom panel: bring the whole screen
    // back with what it showed (path line, tags, lamps), not just the empty fields.
    rebuild_main_screen();
    draw_main_screen();
    // Sent straight to the LCD: the present would still refuse while the LCD is marked off.
    flip_display(state.screen);
    switch_lcd_on();
    state.user_locked = 0;
    state.idle_lcd_off = 0;
    if (state.screen_setup == 2) {
        state.lcd_off = 0;
        state.idle_count = 0;
    }
}
}  // namespace

// A failed read keeps the previous word.
void read_buttons() { read_button_word(&state.gpio_word); }

void draw_lock_banner() {
    const Rgb red = RED;
    reopen_font(21);
    black_fill(0, 220, 97, 20);
    black_fill(86, 212, 97, 28);
    black_fill(183, 212, 97, 28);
    black_fill(260, 212, 60, 28);
    draw_text_current(state.screen, "LOCKED ", 2, 218, red.r, red.g, red.b);
    reopen_font(14);
    draw_text_current(state.screen, "Quickly and separately press L,", 90, 212, red.r, red.g, red.b);
    draw_text_current(state.screen, "then R, then Select to unlock.", 96, 226, red.r, red.g, red.b);
    restore_region(201, 53, 119, 119);
    reopen_font(12);
    black_fill(0, 0, 97, 16);
    black_fill(97, 0, 97, 16);
    black_fill(180, 0, 32, 16);
    draw_text_current(state.screen, "Skip Back L,L,L:Skip Forward R,R,R", 0, 0, red.r, red.g, red.b);
}

void draw_lcd_warning() {
    const Rgb red = RED;
    restore_region(0, 104, 320, 60);
    reopen_font(14);
    draw_text_current(state.screen, "LCD WILL DISABLE IN    SECONDS", 50, 105, red.r, red.g, red.b);
    const Rgb t = text_colour_rgb();
    draw_number(state.screen, 8 - state.lcd_countdown, 204, 105, t.r, t.g, t.b);
    draw_text_current(state.screen, "Start allows you to glance the screen", 32, 125, red.r, red.g, red.b);
    draw_text_current(state.screen, "at any time for 2 seconds.", 72, 140, red.r, red.g, red.b);
}

void lock_from_menu() {
    state.screen_mode = MODE_LOCKED;
    draw_lock_banner();
    draw_main_screen();
    state.lcd_countdown = 1;
    state.user_locked = 1;
}

void handle_locked_button(int button) {
    switch (button) {
        case BUTTON_L:
            state.unlock_step = 4;
            count_skip_press(previous_track);
            break;
        case BUTTON_R:
            if (state.unlock_step == 4) state.unlock_step = 5;
            count_skip_press(next_track);
            break;
        case BUTTON_SELECT:
            if (state.unlock_step == 5) unlock();
            break;
        default:
            break;
    }
}

void lockup_second() {
    state.skip_presses = 0;
    if (state.unlock_step > 1) {
        ++state.unlock_timer;
        if (state.unlock_timer > 1) {
            state.unlock_timer = 0;
            state.unlock_step = 1;
        }
    }
}

void run_idle_timers(int passes) {
    if (state.screen_setup != 1 && state.screen_setup != 2) return;
    const int limit = idle_pass_limit();
    if (passes <= 0 || state.idle_count > limit) return;
    // The limit is reached exactly once, however many passes one stands for; counting stops
    // one above it.
    if (state.idle_count == limit) {
        state.idle_count = limit + 1;
        return;
    }
    state.idle_count = std::min(state.idle_count + passes, limit);
    if (state.idle_count != limit) return;
    if (state.screen_setup == 1) {
        switch_lcd_off();
        write_position_file();
        state.idle_lcd_off = 1;
        state.lcd_off = 0;
    } else {
        // The mode and the countdown come first, so the renderer leaves the banner's top bar.
        state.screen_mode = MODE_LOCKED;
        state.lcd_countdown = 1;
        draw_lock_banner();
        draw_main_screen();
    }
}

void run_lcd_countdown() {
    if (state.lcd_countdown <= 0 || state.lcd_off != 0 || state.sec_units == state.prev_sec_units) return;
    ++state.lcd_countdown;
    if (state.lcd_countdown < 8) draw_lcd_warning();
    if (state.lcd_countdown > 8) {
        draw_main_screen();
        present_screen();
        switch_lcd_off();
        write_position_file();
        state.lcd_countdown = 0;
        state.lcd_off = 1;
        state.screen_mode = MODE_LOCKED;
        state.idle_lcd_off = 0;
    }
}

bool apply_press_rules(int button) {
    // Wake from AUTO OFF: the press only lights the LCD, unless the user locked the buttons.
    if (state.screen_setup == 1 && state.idle_count > idle_pass_limit() && state.lcd_off != 1 &&
        state.user_locked == 0) {
        switch_lcd_on();
        state.idle_lcd_off = 0;
        state.idle_count = 0;
        return false;
    }
    // Glance: START lights a dark locked LCD for the last two seconds of the countdown, whether
    // the countdown or the idle timer darkened it.
    if ((state.lcd_off == 1 || state.idle_lcd_off == 1) && state.screen_mode == MODE_LOCKED &&
        button == BUTTON_START) {
        switch_lcd_on();
        state.lcd_countdown = 5;
        state.lcd_off = 0;
        state.idle_lcd_off = 0;
    }
    if (state.screen_setup == 1 || (state.screen_setup == 2 && state.lcd_off == 0)) state.idle_count = 0;
    return true;
}
