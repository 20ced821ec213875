// Draws the skin sheets from code: the default sheet the player carries and a sample sheet with
// another palette. Every element sits at the rectangle the drawing code copies it from; labels
// use the player's font or, where a label must fit a few pixels, a small pixel font of our own.
//
//   make_skin <Vera.ttf> <out/default.skin> <out/sample.skin> [<out/sheet.png>]
//
// The sheets are 480x337, 24-bit, uncompressed, bottom-up Windows BMPs written byte by byte, so
// the same font gives the same files on every run. The optional PNG shows the default sheet at
// twice its size.
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/screenshot.h"
#include "screen/skin.h"

namespace {

struct Colour {
    uint8_t r, g, b;
};

Colour mix(Colour a, Colour b, int num, int den) {
    auto m = [&](uint8_t x, uint8_t y) { return static_cast<uint8_t>((x * (den - num) + y * num) / den); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// Everything that differs between two sheets of the same layout.
struct Palette {
    Colour text_sample;             // labels and status texts of the player
    Colour list_sample;             // unselected list lines
    Colour unused;                  // sheet area that no copy reads
    Colour chrome;                  // panel surface
    Colour chrome_hi;               // its lit edge
    Colour chrome_lo;               // its shaded edge
    Colour edge;                    // frame lines of the list window and the fields
    Colour label;                   // printed labels on the panels
    Colour field_label;             // labels inside the black fields
    Colour lcd_on;                  // lit segments, status symbols, setting values
    Colour lcd_off;                 // unlit segments
    Colour gold_hi, gold, gold_lo;  // title bar trim and the progress knob
    Colour bar_top, bar_bottom;     // title bar fill (dark enough for the green titles)
    Colour key_face, key_hi, key_lo, key_text;
    Colour groove;  // progress track
    Colour folder_hi, folder, folder_lo;
    Colour arrow;  // parent-directory arrow
    Colour lamp_off, lamp_off_hi;
    Colour lamp_on, lamp_on_hi;
    Colour frame_red;  // keyboard cursor
};

Palette default_palette() {
    Palette p;
    p.text_sample = {0, 248, 0};
    p.list_sample = {255, 255, 255};
    p.unused = {22, 24, 28};
    p.chrome = {46, 51, 61};
    p.chrome_hi = {84, 93, 110};
    p.chrome_lo = {24, 27, 33};
    p.edge = {96, 110, 132};
    p.label = {160, 172, 192};
    p.field_label = {92, 104, 124};
    p.lcd_on = {0, 248, 0};
    p.lcd_off = {0, 44, 0};
    p.gold_hi = {255, 226, 128};
    p.gold = {220, 172, 56};
    p.gold_lo = {140, 100, 24};
    p.bar_top = {118, 86, 24};
    p.bar_bottom = {70, 50, 12};
    p.key_face = {66, 74, 90};
    p.key_hi = {96, 106, 124};
    p.key_lo = {16, 18, 22};
    p.key_text = {236, 240, 246};
    p.groove = {34, 38, 46};
    p.folder_hi = {140, 190, 255};
    p.folder = {56, 120, 232};
    p.folder_lo = {28, 62, 150};
    p.arrow = {248, 200, 64};
    p.lamp_off = {72, 18, 18};
    p.lamp_off_hi = {112, 40, 40};
    p.lamp_on = {248, 0, 0};
    p.lamp_on_hi = {255, 150, 140};
    p.frame_red = {255, 0, 0};  // the entry red of the text typed with the keyboard
    return p;
}

// Night blue with amber text.
Palette sample_palette() {
    Palette p = default_palette();
    p.text_sample = {255, 176, 0};
    p.list_sample = {220, 230, 255};
    p.unused = {10, 14, 26};
    p.chrome = {20, 34, 66};
    p.chrome_hi = {48, 76, 128};
    p.chrome_lo = {8, 14, 32};
    p.edge = {72, 116, 184};
    p.label = {150, 184, 232};
    p.field_label = {70, 104, 160};
    p.lcd_on = {255, 176, 0};
    p.lcd_off = {58, 38, 0};
    p.gold_hi = {160, 232, 255};
    p.gold = {64, 170, 230};
    p.gold_lo = {22, 80, 140};
    p.bar_top = {22, 64, 120};
    p.bar_bottom = {10, 30, 66};
    p.key_face = {34, 58, 104};
    p.key_hi = {58, 90, 150};
    p.key_lo = {4, 8, 20};
    p.key_text = {230, 238, 255};
    p.groove = {16, 28, 56};
    p.folder_hi = {255, 214, 130};
    p.folder = {232, 160, 40};
    p.folder_lo = {150, 92, 10};
    p.arrow = {120, 220, 255};
    return p;
}

// ---------------------------------------------------------------------------------------------
// Pixels

SDL_Surface* sheet = nullptr;
const Palette* pal = nullptr;
TTF_Font* font_8 = nullptr;

void put(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= SHEET_W || y >= SHEET_H) return;
    uint8_t* p = static_cast<uint8_t*>(sheet->pixels) + y * sheet->pitch + x * 3;
    Uint32 v = SDL_MapRGB(sheet->format, c.r, c.g, c.b);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

Colour get(int x, int y) {
    const uint8_t* p = static_cast<const uint8_t*>(sheet->pixels) + y * sheet->pitch + x * 3;
    Uint32 v = static_cast<Uint32>(p[0] | (p[1] << 8) | (p[2] << 16));
    Colour c;
    SDL_GetRGB(v, sheet->format, &c.r, &c.g, &c.b);
    return c;
}

void fill(int x, int y, int w, int h, Colour c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) put(i, j, c);
}

void hline(int x, int y, int w, Colour c) { fill(x, y, w, 1, c); }
void vline(int x, int y, int h, Colour c) { fill(x, y, 1, h, c); }

void frame(int x, int y, int w, int h, Colour c) {
    hline(x, y, w, c);
    hline(x, y + h - 1, w, c);
    vline(x, y, h, c);
    vline(x + w - 1, y, h, c);
}

void vgradient(int x, int y, int w, int h, Colour top, Colour bottom) {
    for (int j = 0; j < h; ++j) hline(x, y + j, w, h > 1 ? mix(top, bottom, j, h - 1) : top);
}

// A black field with a frame line round it.
void field(int x, int y, int w, int h) {
    fill(x, y, w, h, {0, 0, 0});
    frame(x, y, w, h, pal->edge);
}

// ---------------------------------------------------------------------------------------------
// Pixel fonts: a 5-row font for labels and a 4-row one for the legends of the progress strip,
// which must stay clear of the frame line above them. Glyphs are rows of '#' and '.'.

struct Glyph {
    char ch;
    const char* rows[5];
};

const Glyph FONT_5[] = {
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
    {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}},
    {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}},
    {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}},
    {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}},
    {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
    {'O', {".##.", "#..#", "#..#", "#..#", ".##."}},
    {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".##.", "#..#", "#..#", "#.#.", ".#.#"}},
    {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}},
    {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
    {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'0', {"###", "#.#", "#.#", "#.#", "###"}},
    {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}},
    {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}},
    {'5', {"###", "#..", "##.", "..#", "##."}},
    {'6', {".##", "#..", "###", "#.#", "###"}},
    {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}},
    {'9', {"###", "#.#", "###", "..#", "##."}},
    {'b', {"#..", "#..", "##.", "#.#", "##."}},
    {'h', {"#..", "#..", "##.", "#.#", "#.#"}},
    {'k', {"#..", "#.#", "##.", "##.", "#.#"}},
    {'p', {"...", "##.", "#.#", "##.", "#.."}},
    {'s', {"...", ".##", "#..", "..#", "##."}},
    {'z', {"...", "###", "..#", ".#.", "###"}},
    {'-', {"...", "...", "###", "...", "..."}},
    {'+', {"...", ".#.", "###", ".#.", "..."}},
    {'=', {"...", "###", "...", "###", "..."}},
    {':', {".", "#", ".", "#", "."}},
    {',', {".", ".", ".", "#", "#"}},
    {'.', {".", ".", ".", ".", "#"}},
    {' ', {"..", "..", "..", "..", ".."}},
};

const Glyph FONT_4[] = {
    {'<', {".#", "##", "##", ".#"}},
    {'>', {"#.", "##", "##", "#."}},
    {'-', {"..", "##", "..", ".."}},
    {'P', {"##.", "#.#", "##.", "#.."}},
    {'U', {"#.#", "#.#", "#.#", "###"}},
    {'D', {"##.", "#.#", "#.#", "##."}},
    {'R', {"##.", "#.#", "##.", "#.#"}},
    {'W', {"#...#", "#...#", "#.#.#", ".#.#."}},
    {'F', {"###", "#..", "##.", "#.."}},
    {'g', {".##", "#.#", ".##", "##."}},
    {'p', {"...", "##.", "#.#", "##."}},
    {'o', {"...", ".#.", "#.#", ".#."}},
    {'w', {".....", "#...#", "#.#.#", ".#.#."}},
    {'n', {"...", "##.", "#.#", "#.#"}},
};

template <size_t N>
const Glyph* find_glyph(const Glyph (&font)[N], char ch) {
    for (const Glyph& g : font)
        if (g.ch == ch) return &g;
    fprintf(stderr, "make_skin: no glyph for '%c'\n", ch);
    return nullptr;
}

template <size_t N>
int pixel_width(const Glyph (&font)[N], const char* text) {
    int w = 0;
    for (const char* c = text; *c; ++c) {
        const Glyph* g = find_glyph(font, *c);
        if (g) w += static_cast<int>(strlen(g->rows[0])) + (c[1] ? 1 : 0);
    }
    return w;
}

template <size_t N>
void pixel_text(const Glyph (&font)[N], int rows, int x, int y, const char* text, Colour c) {
    for (const char* ch = text; *ch; ++ch) {
        const Glyph* g = find_glyph(font, *ch);
        if (!g) continue;
        const int w = static_cast<int>(strlen(g->rows[0]));
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < w; ++i)
                if (g->rows[j][i] == '#') put(x + i, y + j, c);
        x += w + 1;
    }
}

int label_width(const char* text) { return pixel_width(FONT_5, text); }
void label(int x, int y, const char* text, Colour c) { pixel_text(FONT_5, 5, x, y, text, c); }
void label_right(int right, int y, const char* text, Colour c) { label(right - label_width(text) + 1, y, text, c); }
void legend(int x, int y, const char* text, Colour c) { pixel_text(FONT_4, 4, x, y, text, c); }

// Text in the player's font, blended over the sheet; (x, y) is the top-left of the text box.
void vera_text(TTF_Font* f, int x, int y, const char* text, Colour c) {
    SDL_Color colour{c.r, c.g, c.b, 0};
    SDL_Surface* t = TTF_RenderText_Blended(f, text, colour);
    if (!t) return;
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(t, nullptr, sheet, &at);
    SDL_FreeSurface(t);
}

// Rows of the rendered box that hold ink, to centre capitals on their ink.
void ink_rows(TTF_Font* f, const char* text, int* top, int* bottom, int* width) {
    SDL_Color white{255, 255, 255, 0};
    SDL_Surface* t = TTF_RenderText_Blended(f, text, white);
    *top = 0;
    *bottom = 0;
    *width = 0;
    if (!t) return;
    *width = t->w;
    *top = t->h;
    SDL_LockSurface(t);
    for (int y = 0; y < t->h; ++y)
        for (int x = 0; x < t->w; ++x) {
            Uint32 v = static_cast<const Uint32*>(t->pixels)[y * t->pitch / 4 + x];
            Uint8 r, g, b, a;
            SDL_GetRGBA(v, t->format, &r, &g, &b, &a);
            if (a < 96) continue;
            if (y < *top) *top = y;
            if (y > *bottom) *bottom = y;
        }
    SDL_UnlockSurface(t);
    SDL_FreeSurface(t);
}

void vera_centred(TTF_Font* f, int x, int y, int w, int h, const char* text, Colour c) {
    int top, bottom, width;
    ink_rows(f, text, &top, &bottom, &width);
    vera_text(f, x + (w - width + 1) / 2, y + (h - (bottom - top + 1) + 1) / 2 - top, text, c);
}

// ---------------------------------------------------------------------------------------------
// Small parts used in several places

// A key cap: dark outline with rounded corners, a face with a lit top row, the name centred.
void key_cap(int x, int y, int w, int h, const char* name) {
    fill(x + 1, y, w - 2, h, pal->key_lo);
    fill(x, y + 1, w, h - 2, pal->key_lo);
    fill(x + 1, y + 1, w - 2, h - 2, pal->key_face);
    hline(x + 2, y + 1, w - 4, pal->key_hi);
    if (name) label(x + (w - label_width(name) + 1) / 2, y + (h - 5) / 2, name, pal->key_text);
}

// A key name on a cap and what the key does beside it.
void key_legend(int x, int y, const char* key, const char* action) {
    const int w = strlen(key) == 1 ? 7 : label_width(key) + 4;
    key_cap(x, y, w, 7, key);
    label(x + w + 3, y + 1, action, pal->label);
}

// A round 5x5 lamp.
void lamp(int x, int y, bool lit) {
    const Colour body = lit ? pal->lamp_on : pal->lamp_off;
    const Colour shine = lit ? pal->lamp_on_hi : pal->lamp_off_hi;
    fill(x + 1, y, 3, 5, body);
    fill(x, y + 1, 5, 3, body);
    put(x + 1, y + 1, shine);
    if (lit) put(x + 2, y + 1, mix(body, shine, 1, 2));
}

// ---------------------------------------------------------------------------------------------
// Seven-segment digits; the colon between minutes and seconds is part of the background

// Segments a..g of a 9x14 cell; each cell row names the segment lit at that pixel.
const char* const SEGMENT_MAP[14] = {
    ".........", "..aaaaa..", ".f.aaa.b.", ".ff...bb.", ".ff...bb.", ".f.....b.", "..ggggg..",
    "..ggggg..", ".e.....c.", ".ee...cc.", ".ee...cc.", ".e.ddd.c.", "..ddddd..", ".........",
};
const char* const DIGIT_SEGMENTS[10] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                        "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};

// Digit d, or every segment unlit for d = -1 (the empty places of the background).
void digit(int x, int y, int d) {
    const char* lit = d >= 0 ? DIGIT_SEGMENTS[d] : "";
    for (int j = 0; j < 14; ++j)
        for (int i = 0; i < 9; ++i) {
            const char s = SEGMENT_MAP[j][i];
            Colour c{0, 0, 0};
            if (s != '.') c = strchr(lit, s) ? pal->lcd_on : pal->lcd_off;
            put(x + i, y + j, c);
        }
}

// ---------------------------------------------------------------------------------------------
// Status icons: a symbol and three lamps (play, pause, stop) in an 18x12 cell

enum class Status { none, play, stop, pause };

void status_icon(int x, int y, Status s) {
    fill(x, y, 18, 12, {0, 0, 0});
    const Colour on = pal->lcd_on;
    switch (s) {
        case Status::play:
            for (int j = 0; j < 10; ++j) {
                const int len = j < 5 ? j + 1 : 10 - j;
                hline(x + 3, y + 1 + j, len + (len > 1 ? len - 1 : 0), on);
            }
            break;
        case Status::stop:
            fill(x + 3, y + 2, 8, 8, on);
            break;
        case Status::pause:
            fill(x + 3, y + 2, 3, 8, on);
            fill(x + 8, y + 2, 3, 8, on);
            break;
        case Status::none:
            break;
    }
    const Colour lit[3] = {{0, 248, 0}, {255, 184, 0}, {248, 0, 0}};
    const Colour dark[3] = {{0, 52, 0}, {60, 44, 0}, {60, 0, 0}};
    const Status order[3] = {Status::play, Status::pause, Status::stop};
    for (int k = 0; k < 3; ++k) fill(x + 14, y + 1 + 4 * k, 3, 2, s == order[k] ? lit[k] : dark[k]);
}

// ---------------------------------------------------------------------------------------------
// List icons (15x13 on the black list window)

void folder_icon(int x, int y) {
    fill(x, y, 15, 13, {0, 0, 0});
    fill(x + 1, y + 1, 6, 2, pal->folder);  // tab
    hline(x + 2, y + 1, 4, pal->folder_hi);
    fill(x + 1, y + 3, 13, 9, pal->folder);  // body
    hline(x + 1, y + 3, 13, pal->folder_hi);
    vline(x + 1, y + 3, 9, pal->folder_hi);
    hline(x + 1, y + 11, 13, pal->folder_lo);
    vline(x + 13, y + 3, 9, pal->folder_lo);
    fill(x + 2, y + 5, 11, 1, mix(pal->folder, pal->folder_hi, 1, 2));
}

void up_icon(int x, int y) {
    fill(x, y, 15, 13, {0, 0, 0});
    const Colour c = pal->arrow;
    const Colour shade = mix(c, {0, 0, 0}, 1, 2);
    // Arrowhead pointing up, a shaft, and the bend to the right it comes from.
    for (int j = 0; j < 4; ++j) hline(x + 5 - j, y + 1 + j, 1 + 2 * j, c);
    fill(x + 4, y + 5, 3, 5, c);
    fill(x + 4, y + 9, 9, 3, c);
    vline(x + 6, y + 5, 4, shade);
    hline(x + 7, y + 11, 6, shade);
}

// ---------------------------------------------------------------------------------------------
// The background: header, list window, progress strip, indicator row, bottom panel

void draw_header() {
    fill(0, 0, 320, 17, pal->chrome);
    hline(0, 16, 320, pal->chrome_lo);
    // Two stacked fields on each side: path over playlist, volume over track counter.
    field(42, -1, 167, 10);
    field(42, 8, 167, 10);
    field(245, -1, 75, 10);
    field(245, 8, 75, 10);
    label_right(39, 1, "DIRECTORY", pal->label);
    label_right(39, 10, "PLAYLIST", pal->label);
    label_right(242, 1, "VOLUME", pal->label);
    label_right(242, 10, "TRACKS", pal->label);
    vline(210, 0, 17, pal->chrome_lo);
    vline(211, 0, 17, pal->chrome_hi);
}

void draw_list_window() {
    fill(0, 17, 320, 155, {0, 0, 0});
    hline(0, 17, 320, pal->edge);
    vline(0, 17, 162, pal->edge);
    vline(319, 17, 162, pal->edge);
    // The two-pixel line under the list: a frame line and a black row. The playlist editor and the
    // monitor strip copy it elsewhere, so nothing else may cross it.
    hline(0, 171, 320, pal->edge);
}

void draw_progress_strip() {
    // Rows 172..177 are black like the window; the knob covers 172..178.
    fill(1, 172, 318, 6, {0, 0, 0});
    const Colour groove_hi = mix(pal->groove, pal->chrome_hi, 1, 2);
    fill(27, 174, 220, 3, pal->groove);
    hline(27, 173, 220, pal->chrome_lo);
    hline(27, 177, 220, groove_hi);
    for (int t = 0; t <= 10; ++t) put(37 + 20 * t, 175, mix(pal->groove, pal->label, 1, 3));
    legend(3, 173, "<-PgUp", pal->label);
    legend(317 - pixel_width(FONT_4, "PgDown->"), 173, "PgDown->", pal->label);
}

void draw_indicator_row() {
    fill(0, 178, 320, 8, pal->chrome);
    hline(0, 178, 320, pal->edge);
    hline(0, 185, 320, pal->edge);
    vline(0, 178, 8, pal->edge);
    vline(319, 178, 8, pal->edge);
    const struct {
        SheetRect box;
        const char* name;
    } boxes[] = {{sprite::setup_label(0), "SCREEN"}, {sprite::cpu_label(0), "CPU"}, {sprite::view_label(0), "VIEW"}};
    for (const auto& b : boxes) {
        fill(b.box.x, 178, b.box.w, 8, {0, 0, 0});
        frame(b.box.x, 178, b.box.w, 8, pal->edge);
        label_right(b.box.x - 4, 180, b.name, pal->label);
    }
}

// The indicator boxes as the label sprites show them: same frame, the value inside.
void indicator_value(const SheetRect& r, const char* text) {
    fill(r.x, r.y, r.w, r.h, {0, 0, 0});
    frame(r.x, r.y, r.w, r.h, pal->edge);
    if (label_width(text) > r.w - 4) fprintf(stderr, "make_skin: \"%s\" does not fit its label\n", text);
    label(r.x + 3, r.y + 2, text, pal->lcd_on);
}

constexpr int LCD_X = 1, LCD_Y = 187, LCD_W = 81, LCD_H = 22;
constexpr int TITLE_X = 84, TITLE_Y = 187, TITLE_W = 233, TITLE_H = 26;
constexpr int TAGS_X = 206, TAGS_Y = 212;
// Places on the screen that sprites cover: the Y face, the shuffle lamp under its cap, the
// repeat lamp.
constexpr int Y_FACE_X = 65, Y_FACE_Y = 221;
constexpr int SHUFFLE_LAMP_X = 72, SHUFFLE_LAMP_Y = 232;
constexpr int REPEAT_LAMP_X = 172, REPEAT_LAMP_Y = 214;

void draw_bottom_panel() {
    vgradient(0, 186, 320, 54, pal->chrome, mix(pal->chrome, pal->chrome_lo, 1, 2));
    vline(0, 186, 54, pal->chrome_lo);
    vline(319, 186, 54, pal->chrome_lo);
    vline(318, 186, 54, pal->chrome_hi);

    // Time display: status place, minutes, colon, seconds.
    field(LCD_X, LCD_Y, LCD_W, LCD_H);
    status_icon(3, 193, Status::none);
    for (int x : {28, 39, 57, 68}) digit(x, 193, -1);
    fill(51, 197, 2, 2, pal->lcd_on);
    fill(51, 202, 2, 2, pal->lcd_on);
    label(30, 188, "MIN", mix(pal->lcd_off, pal->lcd_on, 1, 3));
    label(59, 188, "SEC", mix(pal->lcd_off, pal->lcd_on, 1, 3));

    // Bit rate and sample rate boxes under it.
    field(1, 210, 46, 11);
    field(46, 210, 36, 11);
    label_right(43, 214, "kbps", pal->field_label);
    label_right(77, 214, "kHz", pal->field_label);

    // Song title, then artist and album under its right part: one display.
    field(TITLE_X, TITLE_Y, TITLE_W, TITLE_H);
    field(TAGS_X, TAGS_Y, 320 - TAGS_X - 3, 240 - TAGS_Y);
    hline(TAGS_X + 1, TAGS_Y, 320 - TAGS_X - 5, mix(pal->edge, {0, 0, 0}, 1, 2));
    hline(TAGS_X + 1, 226, 320 - TAGS_X - 5, mix(pal->edge, {0, 0, 0}, 1, 2));
    label(87, 189, "SONG TITLE", pal->field_label);
    label_right(TAGS_X - 3, 219, "ARTIST", pal->label);
    label_right(TAGS_X - 3, 232, "ALBUM", pal->label);

    // Button legends: START with the repeat lamp, the face buttons, SELECT, and Y with the
    // shuffle lamp under its cap.
    key_legend(117, 213, "START", "REPEAT");
    lamp(REPEAT_LAMP_X, REPEAT_LAMP_Y, false);
    key_legend(2, 222, "L", "BACK");
    key_legend(30, 222, "B", "PLAY");
    key_legend(2, 231, "SELECT", "OPTIONS");
    key_cap(SHUFFLE_LAMP_X - 1, 222, 7, 7, "Y");
    lamp(SHUFFLE_LAMP_X, SHUFFLE_LAMP_Y, false);
    label(81, 223, "PLAY AND", pal->label);
    label(81, 232, "SHUFFLE", pal->label);
    key_legend(117, 222, "X", "PAUSE");
    key_legend(149, 222, "A", "STOP");
    key_legend(117, 231, "R", "NEXT");
}

// ---------------------------------------------------------------------------------------------
// Sprites

void draw_digit_strip() {
    for (int d = 0; d < 10; ++d) {
        const SheetRect r = sprite::digit(d);
        digit(r.x, r.y, d);
    }
}

void draw_status_icons() {
    status_icon(sprite::icon_play.x, sprite::icon_play.y, Status::play);
    status_icon(sprite::icon_stop.x, sprite::icon_stop.y, Status::stop);
    status_icon(sprite::icon_pause.x, sprite::icon_pause.y, Status::pause);
    folder_icon(sprite::icon_folder.x, sprite::icon_folder.y);
    up_icon(sprite::icon_up.x, sprite::icon_up.y);
}

// The Y face and the repeat lamp, lit: copies of their background places with the lamp on.
void draw_lamps() {
    const SheetRect y = sprite::shuffle_lamp;
    for (int j = 0; j < y.h; ++j)
        for (int i = 0; i < y.w; ++i) put(y.x + i, y.y + j, get(Y_FACE_X + i, Y_FACE_Y + j));
    lamp(y.x + SHUFFLE_LAMP_X - Y_FACE_X, y.y + SHUFFLE_LAMP_Y - Y_FACE_Y, true);
    const SheetRect r = sprite::repeat_lamp;
    for (int j = 0; j < r.h; ++j)
        for (int i = 0; i < r.w; ++i) put(r.x + i, r.y + j, get(REPEAT_LAMP_X + i, REPEAT_LAMP_Y + j));
    lamp(r.x, r.y, true);
}

// A window over the list: gold trim, a title bar, a black body.
void panel(int x, int y) {
    fill(x, y, 119, 119, {0, 0, 0});
    frame(x, y, 119, 119, pal->gold_lo);
    frame(x + 1, y + 1, 117, 117, pal->gold);
    vgradient(x + 2, y + 2, 115, 12, pal->bar_top, pal->bar_bottom);
    hline(x + 2, y + 2, 115, mix(pal->bar_top, pal->gold_hi, 1, 2));
    hline(x + 2, y + 14, 115, pal->gold);
    hline(x + 2, y + 15, 115, pal->gold_lo);
    put(x + 1, y + 1, pal->gold_hi);
}

void draw_panels() {
    panel(sprite::menu_panel.x, sprite::menu_panel.y);
    const int px = sprite::picker_panel.x, py = sprite::picker_panel.y;
    panel(px, py);
    // Divider between the file list and the key hints; it stops short of the right border,
    // which is copied again a pixel lower over long names.
    hline(px + 4, py + 79, 102, pal->gold_lo);
    hline(px + 4, py + 80, 102, mix(pal->gold_lo, {0, 0, 0}, 1, 2));
    const SheetRect b = sprite::black_fill;
    fill(b.x, b.y, b.w, b.h, {0, 0, 0});
}

void draw_strip_sprites() {
    // Knob: gold, rounded, a row taller than the groove above and below.
    const SheetRect k = sprite::progress_knob;
    fill(k.x, k.y, k.w, k.h, {0, 0, 0});
    vgradient(k.x + 1, k.y, k.w - 2, k.h, pal->gold_hi, pal->gold_lo);
    vgradient(k.x, k.y + 1, 1, k.h - 2, pal->gold, pal->gold_lo);
    vgradient(k.x + k.w - 1, k.y + 1, 1, k.h - 2, pal->gold, pal->gold_lo);
    vline(k.x + 8, k.y + 2, 3, pal->gold_lo);
    vline(k.x + 11, k.y + 2, 3, pal->gold_lo);
    put(k.x, k.y + k.h - 1, pal->edge);
    put(k.x + k.w - 1, k.y + k.h - 1, pal->edge);

    // Seek marks, drawn over the legends at the ends of the strip while the monitor is shown.
    const SheetRect rw = sprite::rewind_mark;
    fill(rw.x, rw.y, rw.w, rw.h, {0, 0, 0});
    hline(rw.x, rw.y, rw.w, pal->edge);
    legend(rw.x + 1, rw.y + 2, "<<-RW", pal->text_sample);
    const SheetRect ff = sprite::forward_mark;
    fill(ff.x, ff.y, ff.w, ff.h, {0, 0, 0});
    vline(ff.x + ff.w - 1, ff.y, ff.h, pal->edge);
    legend(ff.x + ff.w - 3 - pixel_width(FONT_4, "FF->>"), ff.y + 1, "FF->>", pal->text_sample);
}

void draw_labels() {
    const char* setup[] = {"ALWAYS ON", "AUTO OFF", "AUTO OFF + LOCKUP", "ALWAYS ON + LOCKUP"};
    const char* cpu[] = {"140Mhz", "VARIABLE", "130Mhz", "115Mhz", "100Mhz", "150Mhz"};
    const char* view[] = {"FILE LIST", "SONG INFORMATION", "FILE LIST AND PICTURES"};
    for (int s = 0; s < 4; ++s) indicator_value(sprite::setup_label(s), setup[s]);
    for (int c = 0; c < 6; ++c) indicator_value(sprite::cpu_label(c), cpu[c]);
    for (int v = 0; v < 3; ++v) indicator_value(sprite::view_label(v), view[v]);

    // Entry labels replace SONG TITLE over the black title field.
    const SheetRect n = sprite::playlist_name_label, s = sprite::search_for_label;
    fill(n.x, n.y, n.w, n.h, {0, 0, 0});
    fill(s.x, s.y, s.w, s.h, {0, 0, 0});
    label(n.x, n.y, "PLAYLIST NAME", pal->text_sample);
    label(s.x, s.y, "SEARCH FOR:", pal->text_sample);
}

void draw_keyboard() {
    const SheetRect kb = sprite::keyboard_panel;
    // Shown at y 207, so only its top 33 rows reach the screen.
    vgradient(kb.x, kb.y, kb.w, kb.h, pal->chrome, mix(pal->chrome, pal->chrome_lo, 1, 2));
    hline(kb.x, kb.y, kb.w, pal->edge);
    hline(kb.x, kb.y + 1, kb.w, pal->chrome_hi);
    const char* groups[7][4] = {{"A", "B", "C", "D"}, {"E", "F", "G", "H"}, {"I", "J", "K", "L"}, {"M", "N", "O", "P"},
                                {"Q", "R", "S", "T"}, {"U", "V", "W", "X"}, {"Y", "Z", "-", ""}};
    for (int g = 0; g < 7; ++g) {
        const int gx = kb.x + 39 * g;
        if (g > 0) vline(gx, kb.y + 3, 29, pal->chrome_lo);
        // Top, left, right and bottom key of the cross.
        const int at[4][2] = {{14, 2}, {3, 12}, {25, 12}, {14, 22}};
        for (int k = 0; k < 4; ++k) {
            const int x = gx + at[k][0], y = kb.y + at[k][1];
            key_cap(x, y, 11, 10, nullptr);
            if (*groups[g][k]) vera_centred(font_8, x, y, 11, 10, groups[g][k], pal->key_text);
        }
    }
    vline(kb.x + 273, kb.y + 3, 29, pal->chrome_lo);
    const char* lines[] = {"USE JOYPAD", "AND Y,A,B,X", "TO TYPE.", "START = OK", "L IS DELETE."};
    for (int i = 0; i < 5; ++i) label(kb.x + 276, kb.y + 3 + 6 * i, lines[i], pal->label);

    const SheetRect v = sprite::key_frame_vertical, h = sprite::key_frame_horizontal;
    vline(v.x, v.y, v.h, pal->frame_red);
    hline(h.x, h.y, h.w, pal->frame_red);
}

void draw_colour_samples() {
    fill(sprite::TEXT_COLOUR_X - 4, 0, 5, 5, pal->text_sample);
    fill(sprite::LIST_COLOUR_X - 4, 0, 5, 5, pal->list_sample);
    label(452, 8, "FONT", pal->label);
    label(452, 14, "COLOUR", pal->label);
}

void draw_sheet(const Palette& p) {
    pal = &p;
    fill(0, 0, SHEET_W, SHEET_H, p.unused);
    draw_header();
    draw_list_window();
    draw_progress_strip();
    draw_indicator_row();
    draw_bottom_panel();
    draw_digit_strip();
    draw_status_icons();
    draw_lamps();
    draw_panels();
    draw_strip_sprites();
    draw_labels();
    draw_keyboard();
    draw_colour_samples();
}

// ---------------------------------------------------------------------------------------------
// Output

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool write_bmp(const char* path) {
    const uint32_t row_bytes = SHEET_W * 3;  // a multiple of four: no padding
    const uint32_t image = row_bytes * SHEET_H;
    std::vector<uint8_t> out;
    out.reserve(54 + image);
    out.push_back('B');
    out.push_back('M');
    put_le(out, 54 + image, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, SHEET_W, 4);
    put_le(out, SHEET_H, 4);  // positive: rows stored bottom-up
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    put_le(out, 0, 4);  // no compression
    put_le(out, image, 4);
    put_le(out, 2835, 4);  // 72 dots per inch
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    for (int y = SHEET_H - 1; y >= 0; --y)
        for (int x = 0; x < SHEET_W; ++x) {
            const Colour c = get(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    const bool written = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && written;
}

bool write_png_scaled(const char* path, int scale) {
    SDL_Surface* big =
        SDL_CreateRGBSurface(SDL_SWSURFACE, SHEET_W * scale, SHEET_H * scale, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (!big) return false;
    for (int y = 0; y < SHEET_H * scale; ++y)
        for (int x = 0; x < SHEET_W * scale; ++x) {
            const uint8_t* from =
                static_cast<const uint8_t*>(sheet->pixels) + (y / scale) * sheet->pitch + (x / scale) * 3;
            memcpy(static_cast<uint8_t*>(big->pixels) + y * big->pitch + x * 3, from, 3);
        }
    const bool ok = save_png(big, path);
    SDL_FreeSurface(big);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: make_skin <Vera.ttf> <out/default.skin> <out/sample.skin> [<out/sheet.png>]\n");
        return 2;
    }
    if (SDL_Init(0) != 0 || TTF_Init() != 0) {
        fprintf(stderr, "make_skin: cannot start SDL\n");
        return 1;
    }
    font_8 = TTF_OpenFont(argv[1], 8);
    if (!font_8) {
        fprintf(stderr, "make_skin: cannot open %s\n", argv[1]);
        return 1;
    }
    sheet = SDL_CreateRGBSurface(SDL_SWSURFACE, SHEET_W, SHEET_H, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    if (!sheet) {
        fprintf(stderr, "make_skin: cannot make a surface\n");
        return 1;
    }
    int status = 0;
    draw_sheet(sample_palette());
    if (!write_bmp(argv[3])) {
        fprintf(stderr, "make_skin: cannot write %s\n", argv[3]);
        status = 1;
    }
    draw_sheet(default_palette());
    if (!write_bmp(argv[2])) {
        fprintf(stderr, "make_skin: cannot write %s\n", argv[2]);
        status = 1;
    }
    if (argc == 5 && !write_png_scaled(argv[4], 2)) {
        fprintf(stderr, "make_skin: cannot write %s\n", argv[4]);
        status = 1;
    }
    SDL_FreeSurface(sheet);
    TTF_CloseFont(font_8);
    TTF_Quit();
    SDL_Quit();
    return status;
}
