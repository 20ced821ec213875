// Makes the pictures of the documentation from the real drawing code: the player is started
// headless in a demo library (made by make_demo), driven by button presses with an injected
// clock, and its screen is saved, scaled up twice, as PNG files.
//
//   screenshots <demo-library> <output-dir>
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/main_loop.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/text_entry.h"
#include "device/clock.h"
#include "device/display.h"
#include "playback/engine/music.h"
#include "screen/screenshot.h"

namespace {

constexpr int SHOT_SCALE = 2;
const int TYPING_BUTTONS[] = {BUTTON_Y, BUTTON_A, BUTTON_B, BUTTON_X};
std::string out_dir;
bool all_saved = true;

void press(int button) {
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.type = SDL_JOYBUTTONDOWN;
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = SDL_PRESSED;
    SDL_PushEvent(&e);
    main_loop_pass();
}

void seconds_pass(int n) {
    for (int i = 0; i < n; ++i) {
        advance_test_clock(1000);
        main_loop_pass();
    }
}

// Moves the cursor down to the directory of that name; false when the list has none.
bool select_directory(const char* name) {
    for (int i = 0; i < state.dir_count; ++i) {
        if (strcmp(state.dir_names.at(i), name) != 0) continue;
        while (state.dir_cursor != i) press(BUTTON_DOWN);
        return true;
    }
    fprintf(stderr, "screenshots: no directory \"%s\" in %s\n", name, state.current_dir);
    return false;
}

bool select_file(const char* name) {
    for (int i = 0; i < state.music_count; ++i) {
        if (strcmp(state.music_files.at(i), name) != 0) continue;
        while (state.dir_cursor != state.dir_count || state.file_cursor != i) press(BUTTON_DOWN);
        return true;
    }
    fprintf(stderr, "screenshots: no file \"%s\" in %s\n", name, state.current_dir);
    return false;
}

// Goes up one folder, into `folder`, and plays `file` there.
bool play_in_sibling(const char* folder, const char* file) {
    if (!select_directory("..")) return false;
    press(BUTTON_B);
    if (!select_directory(folder)) return false;
    press(BUTTON_B);
    if (!select_file(file)) return false;
    press(BUTTON_B);
    return true;
}

// Types a text on the on-screen keyboard the way a user does: column with RIGHT, letter with
// one of the four face buttons.
void type_text(const char* text) {
    for (const char* c = text; *c; ++c)
        for (int column = 0; column < 7; ++column)
            for (int button : TYPING_BUTTONS) {
                if (keyboard_letter(column, button) != *c) continue;
                while (state.key_column != column * 39) press(BUTTON_RIGHT);
                press(button);
            }
}

void shot(const char* name) {
    SDL_Surface* s = state.screen;
    SDL_Surface* big = SDL_CreateRGBSurface(SDL_SWSURFACE, s->w * SHOT_SCALE, s->h * SHOT_SCALE, 32, s->format->Rmask,
                                            s->format->Gmask, s->format->Bmask, 0);
    if (!big) {
        all_saved = false;
        return;
    }
    for (int y = 0; y < big->h; ++y) {
        const Uint32* src = reinterpret_cast<const Uint32*>(static_cast<Uint8*>(s->pixels) + (y / SHOT_SCALE) * s->pitch);
        Uint32* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(big->pixels) + y * big->pitch);
        for (int x = 0; x < big->w; ++x) dst[x] = src[x / SHOT_SCALE];
    }
    const std::string path = out_dir + "/" + name + ".png";
    if (save_png(big, path.c_str())) {
        printf("%s\n", path.c_str());
    } else {
        fprintf(stderr, "screenshots: cannot write %s\n", path.c_str());
        all_saved = false;
    }
    SDL_FreeSurface(big);
}

bool take_all() {
    // The library's top: folders first, then the WAV and the module.
    shot("file-list-top");
    // A selected folder is drawn in the skin's text colour.
    press(BUTTON_DOWN);
    shot("file-list-folder");

    if (!select_directory("Evening Set")) return false;
    press(BUTTON_B);
    if (!select_file("Lanterns.mp3")) return false;
    press(BUTTON_B);
    seconds_pass(7);
    press(BUTTON_VOL_DOWN);
    shot("file-list");

    press(BUTTON_SELECT);
    shot("options-menu");
    press(BUTTON_A);
    press(BUTTON_Y);
    shot("player-options-menu");
    press(BUTTON_SELECT);
    shot("song-info");

    // A track of today: UTF-8 names, an ID3v2 tag only; then back to the one playing before.
    if (!play_in_sibling("Caf\xC3\xA9 Lumi\xC3\xA8re", "R\xC3\xAAverie.mp3")) return false;
    seconds_pass(3);
    shot("modern-tags");
    // Beside it, a track named and tagged in Japanese: the letters come from the fallback font.
    if (!select_file("\xE5\xA4\x95\xE5\x87\xAA.mp3")) return false;
    press(BUTTON_B);
    seconds_pass(3);
    shot("japanese-title");
    if (!play_in_sibling("Evening Set", "Lanterns.mp3")) return false;
    seconds_pass(7);
    press(BUTTON_SELECT);
    press(BUTTON_A);
    press(BUTTON_Y);
    press(BUTTON_SELECT);
    seconds_pass(2);
    shot("list-and-pictures");
    // A FLAC with its cover inside, in the same view; then back to the album.
    if (!play_in_sibling("Night Ferry", "Harbour Lights.flac")) return false;
    seconds_pass(3);
    shot("flac-cover");
    if (!play_in_sibling("Evening Set", "Lanterns.mp3")) return false;

    press(BUTTON_SELECT);
    press(BUTTON_B);
    press(BUTTON_A);
    type_text("road trip");
    shot("keyboard");
    press(BUTTON_START);
    if (!select_file("Firefly Waltz.mp3")) return false;
    press(BUTTON_B);
    press(BUTTON_DOWN);
    press(BUTTON_B);
    press(BUTTON_DOWN);
    press(BUTTON_B);
    shot("editor");
    press(BUTTON_SELECT);
    seconds_pass(1);

    press(BUTTON_SELECT);
    press(BUTTON_L);
    press(BUTTON_R);
    shot("lock");
    seconds_pass(3);
    shot("lock-countdown");
    press(BUTTON_L);
    press(BUTTON_R);
    press(BUTTON_SELECT);

    // Back at the top of the library, the sample skin tried on in the SKIN BROWSER.
    if (!select_directory("..")) return false;
    press(BUTTON_B);
    press(BUTTON_SELECT);
    press(BUTTON_A);
    press(BUTTON_X);
    press(BUTTON_B);
    seconds_pass(1);
    shot("skin-browser");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: screenshots <demo-library> <output-dir>\n");
        return 2;
    }
    char resolved[PATH_MAX];
    if (!realpath(argv[2], resolved)) {
        fprintf(stderr, "screenshots: no directory %s\n", argv[2]);
        return 1;
    }
    out_dir = resolved;
    if (chdir(argv[1]) != 0) {
        fprintf(stderr, "screenshots: no directory %s\n", argv[1]);
        return 1;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VESPERON_SCALE", "1", 1);
    // The player remembers its last run in the library; start afresh every time.
    unlink("ok.vesp");
    use_test_clock(1000);
    if (!start_program()) return 1;
    main_loop_start();
    const bool ok = take_all();
    music_halt();
    Mix_CloseAudio();
    SDL_Quit();
    return ok && all_saved ? 0 : 1;
}
