#include "core/startup.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/main_loop.h"
#include "core/state.h"
#include "device/display.h"
#include "device/launcher.h"
#include "playback/track_start.h"

namespace {
char font_written[300] = "";
char skin_written[300] = "";

bool fail(const char* what) {
    fprintf(stderr, "vesperon: %s: %s\n", what, SDL_GetError());
    return false;
}
}  // namespace

const char* font_path() { return font_written; }
const char* builtin_skin_path() { return skin_written; }

// A fresh file from mkstemp cannot be a planted link, and rename replaces whatever the fixed
// name was (link included) instead of writing through it. When the fixed name belongs to
// someone else and cannot be replaced, the temporary file serves for this run.
const char* write_asset(const char* fixed_path, const unsigned char* data, size_t size, char* out, size_t out_size) {
    char tmp[300];
    if (!join_path(tmp, "/tmp", "vesperon-asset.XXXXXX")) return "";
    int fd = mkstemp(tmp);
    if (fd < 0) return "";
    fchmod(fd, 0644);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == size && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(tmp);
        return "";
    }
    if (rename(tmp, fixed_path) == 0) {
        copy_text(out, out_size, fixed_path);
    } else {
        copy_text(out, out_size, tmp);
    }
    return out;
}

bool start_program() {
    // No SDL timer callbacks are used, and the timer subsystem's thread would wake every
    // millisecond for nothing; SDL_GetTicks and SDL_Delay work without it.
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return fail("cannot start SDL");
    state.screen = open_display();
    if (!state.screen) return fail("cannot set the 320x240 video mode");
    SDL_ShowCursor(0);
    SDL_JoystickOpen(0);
    if (TTF_Init() < 0) return fail("cannot start the font engine");

    if (!getcwd(state.cwd_buffer, sizeof state.cwd_buffer)) {
        fprintf(stderr, "vesperon: cannot read the working directory: %s\n", strerror(errno));
        return false;
    }
    state.current_dir = state.cwd_buffer;
    if (!join_path(state.font_file_path, state.cwd_buffer, "vera.ttf") ||
        !join_path(state.memory_path, state.cwd_buffer, "memory.vesp") ||
        !join_path(state.marker_path, state.cwd_buffer, "ok.vesp")) {
        fprintf(stderr, "vesperon: the working directory's path is too long\n");
        return false;
    }

    if (!*write_asset(FONT_PATH, asset_font, asset_font_size, font_written, sizeof font_written)) {
        fprintf(stderr, "vesperon: cannot write the font to %s: %s\n", FONT_PATH, strerror(errno));
        return false;
    }
    if (!*write_asset(BUILTIN_SKIN_PATH, asset_skin, asset_skin_size, skin_written, sizeof skin_written)) {
        fprintf(stderr, "vesperon: cannot write the skin sheet to %s: %s\n", BUILTIN_SKIN_PATH, strerror(errno));
        return false;
    }

    struct {
        TTF_Font** font;
        int size;
    } fonts[] = {{&state.font_14, 14}, {&state.font_9, 9},  {&state.font_11, 11}, {&state.font_18, 18},
                 {&state.font_7, 7},   {&state.font_8, 8},  {&state.font_12, 12}};
    for (auto& f : fonts) {
        *f.font = TTF_OpenFont(font_written, f.size);
        if (!*f.font) return fail("cannot open the font");
    }
    fill_genre_names();
    return true;
}

void derive_skin_colours() {
    SDL_Surface* s = state.skin;
    if (!s || !s->pixels || s->pitch == 0) return;
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels);
    // The samples are counted back from the end of the first row's pixels; a short row is
    // clamped to its start.
    int row_bytes = s->w * s->format->BytesPerPixel;
    if (row_bytes < 3) {
        state.text_colour = state.list_colour = nullptr;
        return;
    }
    state.text_colour = row + (row_bytes >= 48 ? row_bytes - 48 : 0);
    state.list_colour = row + row_bytes - 3;
}

void exit_to_launcher() {
    if (state.screen) SDL_FreeSurface(state.screen);
    if (state.skin) SDL_FreeSurface(state.skin);
    state.skin = nullptr;
    Mix_FreeMusic(state.music);
    state.music = nullptr;
    Mix_CloseAudio();
    if (state.current_font) TTF_CloseFont(state.current_font);
    state.current_font = nullptr;
    TTF_Quit();
    run_launcher();
}
