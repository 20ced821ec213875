// The skin sheet: sprite rectangles, the copy operation, loading a sheet.
#pragma once
#include <cstdint>

struct SDL_Surface;

struct SheetRect {
    int16_t x, y;
    uint16_t w, h;
};

constexpr int SHEET_W = 480;
constexpr int SHEET_H = 337;

// Sprites of the sheet (outside the 320x240 background area).
namespace sprite {
constexpr SheetRect digit(int d) { return {320, static_cast<int16_t>(14 * d), 9, 14}; }
constexpr SheetRect icon_play{320, 140, 18, 12};
constexpr SheetRect icon_stop{320, 152, 18, 12};
constexpr SheetRect icon_pause{320, 164, 18, 12};
constexpr SheetRect icon_folder{320, 176, 15, 13};
constexpr SheetRect icon_up{320, 189, 15, 13};
constexpr SheetRect shuffle_lamp{320, 202, 14, 19};
constexpr SheetRect repeat_lamp{320, 221, 5, 5};
constexpr SheetRect menu_panel{329, 0, 119, 119};
constexpr SheetRect picker_panel{338, 119, 119, 119};
constexpr SheetRect picker_edge{446, 138, 11, 62};
constexpr SheetRect black_fill{349, 201, 97, 28};
constexpr SheetRect progress_knob{0, 242, 20, 7};
constexpr SheetRect rewind_mark{2, 250, 25, 6};
constexpr SheetRect forward_mark{0, 257, 35, 6};
constexpr SheetRect setup_label(int s) { return {35, static_cast<int16_t>(240 + 9 * s), 96, 8}; }
constexpr SheetRect cpu_label(int c) { return {152, static_cast<int16_t>(240 + 9 * c), 52, 8}; }
constexpr SheetRect view_label(int v) { return {225, static_cast<int16_t>(240 + 9 * v), 91, 8}; }
constexpr SheetRect playlist_name_label{0, 287, 58, 5};
constexpr SheetRect search_for_label{62, 287, 58, 5};
constexpr SheetRect keyboard_panel{0, 302, 320, 35};
constexpr SheetRect key_frame_vertical{320, 302, 1, 35};
constexpr SheetRect key_frame_horizontal{320, 302, 39, 1};
constexpr int TEXT_COLOUR_X = 464;  // colour samples in the first row
constexpr int LIST_COLOUR_X = 479;
}  // namespace sprite

// Every sprite with its name, for checks over the whole table.
struct NamedSprite {
    const char* name;
    SheetRect rect;
};
extern const NamedSprite SPRITE_TABLE[];
extern const int SPRITE_TABLE_SIZE;

// Copies (sx, sy, w, h) of src to (dx, dy) of dst; SDL clips to both surfaces.
void blit_region(SDL_Surface* src, SDL_Surface* dst, int16_t sx, int16_t sy, int16_t dx, int16_t dy, uint16_t w,
                 uint16_t h);
// Copies a sprite of the skin to (x, y) of the screen.
void draw_sprite(const SheetRect& r, int x, int y);
// Fills a screen rectangle with one colour.
void fill_rect(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
// Restores a screen rectangle from the skin's background.
void restore_region(int x, int y, int w, int h);

// Loads a sheet, shows its background and derives the text colours. Returns false and keeps
// the current sheet when the file cannot be loaded or is not of the sheet's size.
bool load_skin(const char* path);
