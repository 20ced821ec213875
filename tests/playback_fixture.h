// Shared set-up of the playback suites: the screen, the built-in sheet, the audio device and a
// music list in the temporary directory.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "core/state.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "screen/text.h"
#include "tests/harness.h"

class PlaybackTest : public PlayerTest {
protected:
    void open_audio() {
        load_builtin_skin();
        ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512), 0);
        music_attach();
    }

    // Runs a shell command in the test's directory (the media tools make files there); false
    // when it fails.
    bool shell(const std::string& command) { return system(("cd '" + dir + "' && " + command).c_str()) == 0; }

    // Names of music_files, in order.
    void set_list(std::initializer_list<const char*> names) {
        state.music_count = 0;
        for (const char* n : names) ASSERT_TRUE(state.music_files.append(state.music_count, n));
    }

    void select(int i) {
        state.file_cursor = i;
        state.track_path = state.music_files.at(i);
    }

    // Waits (in real time, the dummy audio driver plays in real time) for the end-of-music flag.
    bool wait_for_track_end(uint32_t cap_ms = 10000) {
        uint32_t start = SDL_GetTicks();
        while (state.music_finished == 0) {
            if (SDL_GetTicks() - start > cap_ms) return false;
            SDL_Delay(5);
        }
        return true;
    }

    // Waits (in real time) until the loaded track has given the device sound, and writes the
    // memory file its start composed, as the next pass of the loop would.
    bool wait_until_sounded(uint32_t cap_ms = 3000) {
        for (uint32_t start = SDL_GetTicks(); !music_sounded(state.music); SDL_Delay(2))
            if (SDL_GetTicks() - start > cap_ms) return false;
        write_pending_memory_file();
        return true;
    }

    bool shows_digits(int min_tens, int min_units, int sec_tens, int sec_units) const {
        return shows_sprite(sprite::digit(min_tens), 28, 193) && shows_sprite(sprite::digit(min_units), 39, 193) &&
               shows_sprite(sprite::digit(sec_tens), 57, 193) && shows_sprite(sprite::digit(sec_units), 68, 193);
    }

    // True when the screen area (x, y, w, h) looks exactly like the background with `text`
    // drawn at (tx, ty) in `font` and colour c, as the text family draws it.
    bool shows_text(const char* text, TTF_Font* font, int tx, int ty, Rgb c, int x, int y, int w, int h) const {
        SDL_Surface* expected = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, state.screen->format->Rmask,
                                                     state.screen->format->Gmask, state.screen->format->Bmask, 0);
        SDL_Rect area{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
        SDL_Rect to = area;
        SDL_UpperBlit(state.skin, &area, expected, &to);
        SDL_Color colour{static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 0};
        SDL_Surface* rendered = TTF_RenderText_Blended(font, text, colour);
        if (rendered) {
            SDL_Rect at{static_cast<Sint16>(tx), static_cast<Sint16>(ty), 0, 0};
            SDL_SetClipRect(expected, &area);
            SDL_UpperBlit(rendered, nullptr, expected, &at);
            SDL_FreeSurface(rendered);
        }
        bool same = true;
        for (int j = y; j < y + h && same; ++j)
            for (int i = x; i < x + w && same; ++i) {
                const Uint32* e = static_cast<const Uint32*>(expected->pixels) + j * expected->pitch / 4 + i;
                Uint8 r, g, b;
                SDL_GetRGB(*e, expected->format, &r, &g, &b);
                same = pixel(i, j) == ((uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
            }
        SDL_FreeSurface(expected);
        return same;
    }
};
