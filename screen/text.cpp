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
// The header's fields for the working directory and the playlist, which every redraw restores
// first; their texts start at HEADER_TEXT_X and stop at the frame on their right.
constexpr SheetRect PATH_FIELD{25, 0, 185, 8};
constexpr SheetRect PLAYLIST_FIELD{42, 8, 168, 9};
constexpr int HEADER_TEXT_X = 46;
constexpr int HEADER_TEXT_WIDTH = PATH_FIELD.x + PATH_FIELD.w - HEADER_TEXT_X;
// Where the console mounts its card.
constexpr const char* CARD_MOUNT = "/mnt/sd";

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

// Restores a header field and draws the text in it, clipped to it: a long text would stay
// over the labels beside the field, and one reaching above it over the line above, once a
// shorter one replaces it.
void draw_header_field(const SheetRect& field, const char* text, int y) {
    restore_region(field.x, field.y, field.w, field.h);
    if (!state.screen) return;
    SDL_Rect clip{field.x, field.y, field.w, field.h};
    SDL_SetClipRect(state.screen, &clip);
    Rgb c = text_colour_rgb();
    draw_text_9(state.screen, text, HEADER_TEXT_X, y, c.r, c.g, c.b);
    SDL_SetClipRect(state.screen, nullptr);
}
}  // namespace

Rgb text_colour_rgb() { return sample(state.text_colour); }
Rgb list_colour_rgb() { return sample(state.list_colour); }

int text_width(TTF_Font* font, const char* text) {
    int w = 0, h = 0;
    if (!font || !*text) return 0;
    const int failed = drawn_as_utf8(text) ? TTF_SizeUTF8(font, text, &w, &h) : TTF_SizeText(font, text, &w, &h);
    return failed ? 0 : w;
}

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

namespace {
bool on_card(const char* path) {
    const size_t n = strlen(CARD_MOUNT);
    return strncmp(path, CARD_MOUNT, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

const char* header_end_that_fits(const char* text) {
    // Where each character starts (a UTF-8 text counted in characters, anything else in bytes);
    // the widths shrink as the start moves on, so the first start that fits is found by halves.
    const char* starts[2 * SLOT_SIZE];
    int n = 0;
    const bool utf8 = drawn_as_utf8(text);
    for (const char* p = text; *p && n < static_cast<int>(sizeof starts / sizeof *starts); ++p)
        if (!utf8 || (static_cast<unsigned char>(*p) & 0xC0) != 0x80) starts[n++] = p;
    if (n == 0 || text_width(state.font_9, text) <= HEADER_TEXT_WIDTH) return text;
    int lo = 1, hi = n;  // starts[hi] would be the empty end, which always fits
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (text_width(state.font_9, starts[mid]) <= HEADER_TEXT_WIDTH)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < n ? starts[lo] : text + strlen(text);
}
}  // namespace

const char* path_line_text(const char* dir) {
    // On the card the mount point is left out; its own directory shows no text.
    if (on_card(dir)) return dir + strlen(CARD_MOUNT);
    return header_end_that_fits(dir);
}

void draw_path_line() {
    draw_header_field(PATH_FIELD, path_line_text(state.current_dir), -2);
}

void draw_playlist_field(const char* text, int y) {
    draw_header_field(PLAYLIST_FIELD, on_card(text) ? text : header_end_that_fits(text), y);
}
