#include "screen/status.h"

#include "core/state.h"
#include "device/display.h"
#include "screen/skin.h"
#include "screen/text.h"

void draw_volume() {
    reopen_font(9);
    restore_region(210, 0, 110, 9);
    Rgb c = text_colour_rgb();
    int v = state.volume;
    if (v == 0) {
        draw_text_current(state.screen, "0 (Mute)", 248, -1, c.r, c.g, c.b);
    } else if (v >= 1 && v <= 10) {
        draw_number(state.screen, v, 248, -1, c.r, c.g, c.b);
        draw_text_9(state.screen, "HeadPhones", 260, -1, c.r, c.g, c.b);
    } else if (v >= 11 && v <= 119) {
        draw_number(state.screen, v, 248, -1, c.r, c.g, c.b);
    } else if (v == VOLUME_MAX) {
        draw_text_current(state.screen, "120 (Max)", 248, -1, c.r, c.g, c.b);
    }
    present_screen();
}

namespace {
// The strip holds digits 0..9 only: larger minutes-tens show their last digit, and a value
// out of range (a second of 10 before the roll-over, a borrow below 0) shows 0.
int shown_digit(int d, bool wrap) {
    if (wrap && d >= 0) return d % 10;
    return (d >= 0 && d <= 9) ? d : 0;
}
}  // namespace

void draw_time_digits() {
    draw_sprite(sprite::digit(shown_digit(state.min_tens, true)), 28, 193);
    draw_sprite(sprite::digit(shown_digit(state.min_units, false)), 39, 193);
    draw_sprite(sprite::digit(shown_digit(state.sec_tens, false)), 57, 193);
    draw_sprite(sprite::digit(shown_digit(state.sec_units, false)), 68, 193);
}

void present_screen() {
    // While the LCD is dark the mark stays: the first present after it lights shows the drawing.
    if (state.lcd_is_off == 1) return;
    flip_display(state.screen);
    state.screen_drawn = 0;
}

void mark_drawn(const SDL_Surface* target) {
    if (target && target == state.screen) state.screen_drawn = 1;
}

void present_if_drawn() {
    if (state.screen_drawn == 1) present_screen();
}
