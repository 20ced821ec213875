/*
 * Draws from one sheet, state.skin, whose top left 320x240 holds the screen's background and whose
 * remaining area holds the sprites. Sprites and background restores both go through blit_region,
 * while plain fills go straight to the screen; either way the target is marked as drawn and
 * nothing is presented here. Until load_skin has set a sheet, sprite draws and restores do
 * nothing.
 */
#include "screen/skin.h"

#include <SDL/SDL.h>
#include "core/files.h"
#include "core/startup.h"
#include "core/state.h"
#include "library/picture_decode.h"
#include "screen/status.h"

const NamedSprite SPRITE_TABLE[] = {
    {"digit 0", sprite::digit(0)},   {"digit 1", sprite::digit(1)},   {"digit 2", sprite::digit(2)},
    {"digit 3", sprite::digit(3)},   {"digit 4", sprite::digit(4)},   {"digit 5", sprite::digit(5)},
    {"digit 6", sprite::digit(6)},   {"digit 7", sprite::digit(7)},   {"digit 8", sprite::digit(8)},
    {"digit 9", sprite::digit(9)},   {"icon_play", sprite::icon_play}, {"icon_stop", sprite::icon_stop},
    {"icon_pause", sprite::icon_pause}, {"icon_folder", sprite::icon_folder}, {"icon_up", sprite::icon_up},
    {"shuffle_lamp", sprite::shuffle_lamp}, {"repeat_lamp", sprite::repeat_lamp},
    {"menu_panel", sprite::menu_panel}, {"picker_panel", sprite::picker_panel},
    {"picker_edge", sprite::picker_edge}, {"black_fill", sprite::black_fill},
    {"progress_knob", sprite::progress_knob}, {"rewind_mark", sprite::rewind_mark},
    {"forward_mark", sprite::forward_mark},
    {"setup_labels 0", sprite::setup_label(0)}, {"setup_labels 1", sprite::setup_label(1)},
    {"setup_labels 2", sprite::setup_label(2)}, {"setup_labels 3", sprite::setup_label(3)},
    {"cpu_labels 0", sprite::cpu_label(0)}, {"cpu_labels 1", sprite::cpu_label(1)},
    {"cpu_labels 2", sprite::cpu_label(2)}, {"cpu_labels 3", sprite::cpu_label(3)},
    {"cpu_labels 4", sprite::cpu_label(4)}, {"cpu_labels 5", sprite::cpu_label(5)},
    {"view_labels 0", sprite::view_label(0)}, {"view_labels 1", sprite::view_label(1)},
    {"view_labels 2", sprite::view_label(2)},
    {"entry_labels playlist name", sprite::playlist_name_label},
    {"entry_labels search for", sprite::search_for_label},
    {"keyboard_panel", sprite::keyboard_panel},
    {"key_frame vertical", sprite::key_frame_vertical},
    {"key_frame horizontal", sprite::key_frame_horizontal},
};
// Other sources see the table declared without a length, where sizeof cannot work, so the count is
// taken here beside the entries.
const int SPRITE_TABLE_SIZE = sizeof SPRITE_TABLE / sizeof SPRITE_TABLE[0];

void blit_region(SDL_Surface* src, SDL_Surface* dst, int16_t sx, int16_t sy, int16_t dx, int16_t dy, uint16_t w,
                 uint16_t h) {
    // A null surface makes the copy a no-op, which lets callers draw before a skin or a screen
    // exists.
    if (!src || !dst) return;
    SDL_Rect from{sx, sy, w, h};
    SDL_Rect to{dx, dy, w, h};
    SDL_UpperBlit(src, &from, dst, &to);
    // Only drawing on state.screen sets the mark; a copy to another surface leaves it alone.
    mark_drawn(dst);
}

void fill_rect(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    if (!state.screen) return;
    // The casts keep 16 bits, so w and h must not be negative: -1 would become 65535.
    SDL_Rect area{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
    SDL_FillRect(state.screen, &area, SDL_MapRGB(state.screen->format, r, g, b));
    mark_drawn(state.screen);
}

void draw_sprite(const SheetRect& r, int x, int y) {
    blit_region(state.skin, state.screen, r.x, r.y, static_cast<int16_t>(x), static_cast<int16_t>(y), r.w, r.h);
}

// The background lies at the sheet's origin, so screen coordinates serve as both source and
// target: restoring (210, 0, 110, 9) copies that same rectangle of the sheet.
void restore_region(int x, int y, int w, int h) {
    blit_region(state.skin, state.screen, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x),
                static_cast<int16_t>(y), static_cast<uint16_t>(w), static_cast<uint16_t>(h));
}

bool load_skin(const char* path) {
    // Reading a FIFO or a device would block the player for good.
    if (!is_regular_file(path)) return false;
    // Every sprite is found at its place in the built-in sheet's layout, so no other size will do.
    SDL_Surface* sheet = decode_sheet_file(path, SHEET_W, SHEET_H);
    if (!sheet) return false;
    // The old sheet is freed only once the new one has decoded, so a failed load leaves the
    // current skin usable.
    if (state.skin) SDL_FreeSurface(state.skin);
    state.skin = sheet;
    // This reads state.skin, so it must follow the swap. It covers the whole screen, and whatever
    // was drawn there has to be drawn again.
    restore_region(0, 0, 320, 240);
    derive_skin_colours();
    return true;
}
