#include "screen/text.h"

#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/files.h"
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
// The path line's text stands from two rows above the screen's top where its letters allow.
constexpr int PATH_TEXT_Y = -2;
// Where the console mounts its card.
constexpr const char* CARD_MOUNT = "/mnt/sd";

Rgb sample(const uint8_t* bgr) { return bgr ? Rgb{bgr[2], bgr[1], bgr[0]} : Rgb{255, 255, 255}; }

// The font for the characters the skin's font lacks (CJK, Hangul, Greek, Cyrillic): beside the
// program (the console's package), else where Debian installs it. Opened at a size the first time
// a text of that size needs it, so a library of Latin names never loads it.
constexpr const char* FALLBACK_FONT_NAME = "wqy-microhei.ttc";
constexpr const char* FALLBACK_FONT_SYSTEM = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr int FALLBACK_SIZES = sizeof state.fallback_fonts / sizeof state.fallback_fonts[0];

// The point size a font of the family was opened at, 0 for one the family did not open.
int point_size_of(TTF_Font* font) {
    const struct {
        TTF_Font* font;
        int size;
    } opened[] = {{state.font_7, 7},   {state.font_8, 8},   {state.font_9, 9},
                  {state.font_11, 11}, {state.font_12, 12}, {state.font_14, 14},
                  {state.font_18, 18}, {state.current_font, state.current_font_size}};
    for (const auto& o : opened)
        if (font == o.font) return o.size;
    return 0;
}

TTF_Font* fallback_for(TTF_Font* font) {
    int size = point_size_of(font);
    if (state.fallback_missing || size <= 0 || size >= FALLBACK_SIZES) return nullptr;
    TTF_Font*& font_at_size = state.fallback_fonts[size];
    if (!font_at_size) {
        char beside[sizeof state.cwd_buffer];
        if (join_path(beside, state.cwd_buffer, FALLBACK_FONT_NAME) && is_regular_file(beside))
            font_at_size = TTF_OpenFont(beside, size);
        if (!font_at_size) font_at_size = TTF_OpenFont(FALLBACK_FONT_SYSTEM, size);
        // Without the file every text draws as the skin's font alone, as it always did.
        state.fallback_missing = font_at_size ? 0 : 1;
    }
    return font_at_size;
}

// SDL_ttf 2.0 draws only the characters of the Basic Multilingual Plane.
bool skin_font_lacks(TTF_Font* font, uint32_t cp) { return cp <= 0xFFFF && !TTF_GlyphIsProvided(font, static_cast<Uint16>(cp)); }

bool lacks_any(TTF_Font* font, const char* text) {
    if (!drawn_as_utf8(text)) return false;  // Latin-1, which the skin's font holds
    for (const char* p = text; *p;)
        if (skin_font_lacks(font, next_code_point(&p))) return true;
    return false;
}

// Calls run(font, bytes, length) for each stretch of the text that one font draws: the skin's
// font, or the fallback for the characters that it has and the skin's font lacks.
template <typename Run>
void for_each_run(TTF_Font* font, TTF_Font* fallback, const char* text, Run run) {
    auto font_of = [&](const char* at) {
        uint32_t cp = next_code_point(&at);
        return skin_font_lacks(font, cp) && TTF_GlyphIsProvided(fallback, static_cast<Uint16>(cp)) ? fallback : font;
    };
    for (const char* start = text; *start;) {
        TTF_Font* f = font_of(start);
        const char* end = start;
        next_code_point(&end);
        while (*end && font_of(end) == f) next_code_point(&end);
        char piece[SLOT_SIZE];
        size_t n = cut_length(start, static_cast<size_t>(end - start), sizeof piece - 1);
        memcpy(piece, start, n);
        piece[n] = '\0';
        run(f, piece);
        start = end;
    }
}

int run_width(TTF_Font* font, const char* piece) {
    int w = 0, h = 0;
    return TTF_SizeUTF8(font, piece, &w, &h) == 0 ? w : 0;
}

// Calls put(rendering, x, y) for each rendering, with per-pixel alpha, that makes up a text drawn
// at (x, y), and releases it after. Valid UTF-8 with characters past ASCII is rendered as UTF-8,
// anything else one byte a Latin-1 character. The characters the skin's font lacks come from the
// fallback font, run by run, on the skin font's baseline.
template <typename Put>
void for_each_rendering(TTF_Font* font, const char* text, SDL_Color colour, int x, int y, Put put) {
    auto release_after = [&](SDL_Surface* rendered, int at_x, int at_y) {
        if (!rendered) return;
        put(rendered, at_x, at_y);
        SDL_FreeSurface(rendered);
    };
    TTF_Font* fallback = lacks_any(font, text) ? fallback_for(font) : nullptr;
    if (!fallback) {
        release_after(drawn_as_utf8(text) ? TTF_RenderUTF8_Blended(font, text, colour)
                                          : TTF_RenderText_Blended(font, text, colour),
                      x, y);
        return;
    }
    for_each_run(font, fallback, text, [&](TTF_Font* f, const char* piece) {
        int lift = f == font ? 0 : TTF_FontAscent(font) - TTF_FontAscent(f);
        release_after(TTF_RenderUTF8_Blended(f, piece, colour), x, y + lift);
        x += run_width(f, piece);
    });
}

// Renders and blends onto dst at (x, y).
void render(TTF_Font* font, SDL_Surface* dst, const char* text, int x, int y, int r, int g, int b) {
    if (!font || !dst || !text || !*text) return;
    SDL_Color colour{static_cast<Uint8>(r & 0xFF), static_cast<Uint8>(g & 0xFF), static_cast<Uint8>(b & 0xFF), 0};
    for_each_rendering(font, text, colour, x, y, [&](SDL_Surface* rendered, int at_x, int at_y) {
        SDL_Rect to{static_cast<Sint16>(at_x), static_cast<Sint16>(at_y), 0, 0};
        SDL_UpperBlit(rendered, nullptr, dst, &to);
    });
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
    state.current_font_size = size;
    return state.current_font;
}

int text_width(TTF_Font* font, const char* text) {
    if (!font || !text || !*text) return 0;
    TTF_Font* fallback = lacks_any(font, text) ? fallback_for(font) : nullptr;
    if (fallback) {
        int w = 0;
        for_each_run(font, fallback, text, [&](TTF_Font* f, const char* piece) { w += run_width(f, piece); });
        return w;
    }
    int w = 0, h = 0;
    const int failed = drawn_as_utf8(text) ? TTF_SizeUTF8(font, text, &w, &h) : TTF_SizeText(font, text, &w, &h);
    return failed ? 0 : w;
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

// The end of a text that fits the header's width in `font`.
const char* header_end_that_fits(TTF_Font* font, const char* text) {
    // Where each character starts (a UTF-8 text counted in characters, anything else in bytes);
    // the widths shrink as the start moves on, so the first start that fits is found by halves.
    const char* starts[2 * SLOT_SIZE];
    int n = 0;
    const bool utf8 = drawn_as_utf8(text);
    for (const char* p = text; *p && n < static_cast<int>(sizeof starts / sizeof *starts); ++p)
        if (!utf8 || (static_cast<unsigned char>(*p) & 0xC0) != 0x80) starts[n++] = p;
    if (n == 0 || text_width(font, text) <= HEADER_TEXT_WIDTH) return text;
    int lo = 1, hi = n;  // starts[hi] would be the empty end, which always fits
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (text_width(font, starts[mid]) <= HEADER_TEXT_WIDTH)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo < n ? starts[lo] : text + strlen(text);
}

// The rows of a text's rendering in `font`, drawn at height 0, that hold ink, from `top` to
// before `bottom`; false when none does.
bool ink_rows(TTF_Font* font, const char* text, int* top, int* bottom) {
    *top = 0;
    *bottom = 0;
    if (!font || !*text) return false;
    bool inked = false;
    for_each_rendering(font, text, SDL_Color{255, 255, 255, 0}, 0, 0, [&](SDL_Surface* r, int, int at_y) {
        SDL_LockSurface(r);
        for (int y = 0; y < r->h; ++y) {
            const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(r->pixels) + y * r->pitch);
            for (int x = 0; x < r->w; ++x)
                if (row[x] & r->format->Amask) {
                    if (!inked || *top > at_y + y) *top = at_y + y;
                    if (!inked || *bottom < at_y + y + 1) *bottom = at_y + y + 1;
                    inked = true;
                    break;
                }
        }
        SDL_UnlockSurface(r);
    });
    return inked;
}

struct Placed {
    TTF_Font* font;
    const char* text;
    int y;
};

// What a header field shows of a text, in which font and at which height, so that all that the
// font draws of it lies inside the field: the whole text (`whole`) or else its end that fits
// the field's width in that font; the 9-point font at the field's own text height `y` where it
// fits there, else moved up or down the least; a text whose accents and tails reach further
// than the field is high takes the largest smaller font in which they fit (the smallest, as
// much cut above as below, where none does).
Placed fit_header_text(const SheetRect& field, const char* text, bool whole, int y) {
    TTF_Font* const fonts[] = {state.font_9, state.font_8, state.font_7};
    Placed smallest{state.font_9, text, y};
    for (TTF_Font* font : fonts) {
        const char* shown = whole ? text : header_end_that_fits(font, text);
        char copy[SLOT_SIZE];
        copy_text_cut(copy, sizeof copy, shown);  // measured as drawn: at most 255 characters
        int top = 0, bottom = 0;
        if (!ink_rows(font, copy, &top, &bottom)) return {font, shown, y};
        const int highest = field.y - top, lowest = field.y + field.h - bottom;
        if (highest <= lowest) return {font, shown, std::min(std::max(y, highest), lowest)};
        smallest = {font, shown, field.y + (field.h - top - bottom) / 2};
    }
    return smallest;
}

// Restores a header field and draws its text in it, clipped to it: a long text would stay
// over the labels beside the field, and one reaching above it over the line above, once a
// shorter one replaces it.
void draw_header_field(const SheetRect& field, const Placed& at) {
    restore_region(field.x, field.y, field.w, field.h);
    if (!state.screen) return;
    SDL_Rect clip{field.x, field.y, field.w, field.h};
    SDL_SetClipRect(state.screen, &clip);
    Rgb c = text_colour_rgb();
    render_copy(at.font, state.screen, at.text, HEADER_TEXT_X, at.y, c.r, c.g, c.b);
    SDL_SetClipRect(state.screen, nullptr);
}

// On the card the mount point is left out; its own directory shows no text.
Placed path_line(const char* dir) {
    if (on_card(dir)) return fit_header_text(PATH_FIELD, dir + strlen(CARD_MOUNT), true, PATH_TEXT_Y);
    return fit_header_text(PATH_FIELD, dir, false, PATH_TEXT_Y);
}
}  // namespace

TTF_Font* path_line_font(const char* dir) { return path_line(dir).font; }
const char* path_line_text(const char* dir) { return path_line(dir).text; }

void draw_path_line() { draw_header_field(PATH_FIELD, path_line(state.current_dir)); }

void draw_playlist_field(const char* text, int y) {
    draw_header_field(PLAYLIST_FIELD, fit_header_text(PLAYLIST_FIELD, text, on_card(text), y));
}
