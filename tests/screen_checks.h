// Checks of drawn screen regions against a reference drawing made by the test itself.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/state.h"
#include "device/display.h"
#include "screen/skin.h"
#include "screen/text.h"

// The screen pixels of a rectangle as 0xRRGGBB, row by row.
inline std::vector<uint32_t> grab_region(int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    SDL_Surface* s = state.screen;
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            const Uint8* p = static_cast<const Uint8*>(s->pixels) + (y + dy) * s->pitch + (x + dx) * 4;
            Uint8 r, g, b;
            SDL_GetRGB(*reinterpret_cast<const Uint32*>(p), s->format, &r, &g, &b);
            out.push_back((uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
        }
    return out;
}

// True when the rectangle looks exactly as it does after restoring it from the background and
// running `reference`. The screen is left as the reference drew it.
inline bool region_matches(int x, int y, int w, int h, const std::function<void()>& reference) {
    const std::vector<uint32_t> drawn = grab_region(x, y, w, h);
    restore_region(x, y, w, h);
    reference();
    return grab_region(x, y, w, h) == drawn;
}

// Records the frames handed to the window while it lives, so that a test sees what a person saw.
class ShownFrame {
public:
    ShownFrame() { watch_frames(record); }
    ~ShownFrame() { watch_frames(nullptr); }
    ShownFrame(const ShownFrame&) = delete;
    ShownFrame& operator=(const ShownFrame&) = delete;

    // The last frame's pixels of a rectangle as 0xRRGGBB, row by row; before any frame, a
    // colour no screen pixel has.
    std::vector<uint32_t> region(int x, int y, int w, int h) const {
        std::vector<uint32_t> seen;
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx) seen.push_back(last.empty() ? 0xFF000000u : last[(y + dy) * 320 + x + dx]);
        return seen;
    }

    // True when the rectangle of the last frame shown looks exactly as it does on the screen
    // after restoring it from the background and running `reference` (which it leaves drawn).
    bool region_matches(int x, int y, int w, int h, const std::function<void()>& reference) const {
        const std::vector<uint32_t> seen = region(x, y, w, h);
        restore_region(x, y, w, h);
        reference();
        return grab_region(x, y, w, h) == seen;
    }

private:
    static void record(const SDL_Surface* frame) {
        last.clear();
        if (!frame) return;
        for (int y = 0; y < frame->h; ++y)
            for (int x = 0; x < frame->w; ++x) {
                const Uint8* p = static_cast<const Uint8*>(frame->pixels) + y * frame->pitch + x * 4;
                Uint8 r, g, b;
                SDL_GetRGB(*reinterpret_cast<const Uint32*>(p), frame->format, &r, &g, &b);
                last.push_back((uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
            }
    }
    static inline std::vector<uint32_t> last;
};

inline uint32_t rgb_of(Rgb c) { return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b); }

// Pixels of exactly this colour in a rectangle (the fully covered pixels of glyphs).
inline int count_colour(int x, int y, int w, int h, Rgb colour) {
    int n = 0;
    for (uint32_t p : grab_region(x, y, w, h))
        if (p == rgb_of(colour)) ++n;
    return n;
}

// A text as the test expects it on screen; `size` picks the fixed font of that size
// (0: current_font, drawn with draw_text_current).
struct ExpectedText {
    const char* text;
    int x, y;
    int size;
    Rgb colour;
};

inline TTF_Font* font_of_size(int size) {
    switch (size) {
        case 7: return state.font_7;
        case 8: return state.font_8;
        case 9: return state.font_9;
        case 11: return state.font_11;
        case 12: return state.font_12;
        case 14: return state.font_14;
        case 18: return state.font_18;
        default: return state.current_font;
    }
}

inline void draw_expected(const ExpectedText& t) {
    SDL_Surface* s = state.screen;
    const Rgb c = t.colour;
    switch (t.size) {
        case 7: draw_text_7(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
        case 8: draw_text_8(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
        case 9: draw_text_9(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
        case 11: draw_text_11(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
        case 12: draw_text_12(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
        case 14: draw_text_14(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
        case 18: draw_text_18(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
        default: draw_text_current(s, t.text, t.x, t.y, c.r, c.g, c.b); break;
    }
}
