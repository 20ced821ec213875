// The text family: every text on screen is rendered, copied and released by these.
#pragma once
#include <cstdint>

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

struct Rgb {
    int r, g, b;
};
constexpr Rgb RED{248, 0, 0};
constexpr Rgb GREEN{0, 248, 0};
constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb KEY_BLUE{0, 0, 255};
constexpr Rgb OPTION_GREY{189, 206, 219};
constexpr Rgb ENTRY_RED{255, 0, 0};
constexpr Rgb EDITOR_WHITE{255, 255, 251};

// The colours sampled from the skin sheet (blue, green, red bytes), as red, green, blue.
Rgb text_colour_rgb();
Rgb list_colour_rgb();

// Closes current_font and opens the embedded font again at `size` points; returns it.
TTF_Font* reopen_font(uint8_t size);
// The width of a text as the draw functions draw it in `font` (one of the family's), the
// characters that come from the fallback font counted at their own widths.
int text_width(TTF_Font* font, const char* text);

void draw_text(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_current(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_7(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_8(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_9(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_11(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_12(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_14(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_text_18(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b);
void draw_number(SDL_Surface* dst, long long n, int x, int y, int r, int g, int b);
void draw_number_7(SDL_Surface* dst, int n, int x, int y, int r, int g, int b);

// The working directory as the header shows it: on the card without the mount point ("" for the
// mount point itself), elsewhere the end of the path that fits, in the font path_line_font
// gives: the largest in which all that it draws of the text fits the line's height.
const char* path_line_text(const char* dir);
TTF_Font* path_line_font(const char* dir);
// Redraws the path line of the header from current_dir.
void draw_path_line();
// Redraws the playlist field of the header with `text` drawn at height y, clipped to the field:
// on the card the whole text, elsewhere its end that fits.
void draw_playlist_field(const char* text, int y);
