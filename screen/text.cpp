#include "screen/text.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdio>
#include <cstring>

#include "core/startup.h"
#include "core/state.h"
#include "core/utf8.h"
#include "screen/skin.h"
#include "screen/status.h"

namespace {
// The header's field for the working directory, which every redraw restores first.
constexpr SheetRect PATH_FIELD{25, 0, 185, 8};

Rgb sample(const uint8_t* bgr) { return bgr ? Rgb{bgr[2], bgr[1], bgr[0]} : Rgb{255, 255, 255}; }

// Renders with per-pixel alpha, blends onto dst at (x, y) and releases the rendering. Valid
// UTF-8 with characters past ASCII is rendered as UTF-8, anything else one byte a Latin-1
// character.
void render(TTF_Font* font, SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    if (!font || !dst || !text || !*text) return;
    SDL_Color colour{static_cast<Uint8>(r & 0xFF), static_cast<Uint8>(g & 0xFF), static_cast<Uint8>(b & 0xFF), 0};
    SDL_Surface* rendered =
        drawn_as_utf8(text) ? TTF_RenderUTF8_Blended(font, text, colour) : TTF_RenderText_Blended(font, text, colour);
    if (!rendered) return;
    SDL_Rect to{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_UpperBlit(rendered, nullptr, dst, &to);
    SDL_FreeSurface(rendered);
    mark_drawn(dst);
}

// The copying members draw at most 255 characters.
void render_copy(TTF_Font* font, SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    char copy[SLOT_SIZE];
    copy_text_cut(copy, sizeof copy, text ? text : "");
    render(font, dst, copy, x, y, r, g, b);
}

void render_number(TTF_Font* font, SDL_Surface* dst, long long n, int x, int y, int r, int g, int b) {
    char digits[24];
    snprintf(digits, sizeof digits, "%lld", n);
    render(font, dst, digits, x, y, r, g, b);
}
}  // namespace

Rgb text_colour_rgb() { return sample(state.text_colour); }
Rgb list_colour_rgb() { return sample(state.list_colour); }

TTF_Font* reopen_font(uint8_t size) {
    if (state.current_font) TTF_CloseFont(state.current_font);
    state.current_font = nullptr;
    state.current_font = TTF_OpenFont(font_path(), size);
    return state.current_font;
}

void draw_text(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render(state.current_font, dst, text, x, y, r, g, b);
}
void draw_text_current(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.current_font, dst, text, x, y, r, g, b);
}
void draw_text_7(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.font_7, dst, text, x, y, r, g, b);
}
void draw_text_8(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.font_8, dst, text, x, y, r, g, b);
}
void draw_text_9(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.font_9, dst, text, x, y, r, g, b);
}
void draw_text_11(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.font_11, dst, text, x, y, r, g, b);
}
void draw_text_12(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.font_12, dst, text, x, y, r, g, b);
}
void draw_text_14(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.font_14, dst, text, x, y, r, g, b);
}
void draw_text_18(SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    render_copy(state.font_18, dst, text, x, y, r, g, b);
}
void draw_number(SDL_Surface* dst, long long n, int x, int y, int r, int g, int b) {
    render_number(state.current_font, dst, n, x, y, r, g, b);
}
void draw_number_7(SDL_Surface* dst, int n, int x, int y, int r, int g, int b) {
    render_number(state.font_7, dst, n, x, y, r, g, b);
}

const char* path_line_text(const char* dir) {
    // A UTF-8 path is counted in characters, anything else in bytes.
    bool utf8 = drawn_as_utf8(dir);
    const char* line = dir;
    for (int i = 0; i < 7; ++i) {
        if (!*line) return "";
        ++line;
        while (utf8 && (static_cast<unsigned char>(*line) & 0xC0) == 0x80) ++line;
    }
    return line;
}

void draw_path_line() {
    restore_region(PATH_FIELD.x, PATH_FIELD.y, PATH_FIELD.w, PATH_FIELD.h);
    if (!state.screen) return;
    // Only the field is restored at the next redraw: a long path drawn past it would stay over
    // the VOLUME label once a shorter one replaces it.
    SDL_Rect field{PATH_FIELD.x, PATH_FIELD.y, PATH_FIELD.w, PATH_FIELD.h};
    SDL_SetClipRect(state.screen, &field);
    Rgb c = text_colour_rgb();
    draw_text_9(state.screen, path_line_text(state.current_dir), 46, -2, c.r, c.g, c.b);
    SDL_SetClipRect(state.screen, nullptr);
}
