#include "core/startup.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/main_loop.h"
#include "core/state.h"
#include "device/audio.h"
#include "device/display.h"
#include "device/launcher.h"
#include "device/storage.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/position_file.h"
#include "playback/track_start.h"

namespace {
char font_written[300] = "";
char skin_written[300] = "";

bool fail(const char* what) {
    fprintf(stderr, "vesperon: %s: %s\n", what, SDL_GetError());
    return false;
}

// The asset's bytes in a fresh file beside the fixed name: mkstemp's file cannot be a planted
// link. Returns false (and removes the file) when it cannot be written whole.
bool write_temporary(const char* fixed_path, const unsigned char* data, size_t size, char* tmp, size_t tmp_size) {
    const char* slash = strrchr(fixed_path, '/');
    std::string dir = slash ? std::string(fixed_path, slash - fixed_path) : ".";
    if (!join_path(tmp, tmp_size, dir.c_str(), "vesperon-asset.XXXXXX")) return false;
    int fd = mkstemp(tmp);
    if (fd < 0) return false;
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
    if (!ok) unlink(tmp);
    return ok;
}

// Where the memory file, its marker and the position file live; the directory the program
// started in when the desktop's own cannot be made.
bool choose_files_dir(char (&dir)[300]) {
    if (player_files_dir(dir, sizeof dir, state.start_dir)) return true;
    fprintf(stderr, "vesperon: cannot make the directory for the player's files; they are kept in %s\n", state.start_dir);
    return copy_text(dir, state.start_dir);
}

bool same_directory(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A player file is a few hundred bytes; anything larger is not one and is left behind.
constexpr size_t PLAYER_FILE_LIMIT = 64 * 1024;

bool copy_player_file(const char* from, const char* to) {
    FILE* f = open_own_file(from, PLAYER_FILE_LIMIT);
    if (!f) return false;
    std::string bytes(PLAYER_FILE_LIMIT, '\0');
    size_t n = fread(&bytes[0], 1, bytes.size(), f);
    bool read_whole = !ferror(f);
    fclose(f);
    return read_whole && write_file_atomically(to, bytes.data(), n);
}

// An earlier version kept its files in the directory it was started in. Where the files'
// directory has no memory file yet, the old ones are copied there, and the old marker goes, so
// that the old memory file is trusted this once and nobody loses their place.
void take_over_old_files(const char* files_dir) {
    if (same_directory(state.start_dir, files_dir) || access(state.memory_path, F_OK) == 0) return;
    char old_memory[300], old_marker[300], old_position[300], new_position[300];
    if (!join_path(old_memory, state.start_dir, "memory.vesp") || !join_path(old_marker, state.start_dir, "ok.vesp") ||
        !join_path(old_position, state.start_dir, "position.vesp") || !join_path(new_position, files_dir, "position.vesp"))
        return;
    if (!copy_player_file(old_memory, state.memory_path)) return;
    copy_player_file(old_position, new_position);
    if (access(old_marker, F_OK) == 0 && write_file_atomically(state.marker_path, "", 0)) unlink(old_marker);
}

bool is_own_file(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool write_builtin_asset(const char* what, const char* fixed_path, const unsigned char* data, size_t size,
                         char (&written)[300]) {
    if (*write_asset(fixed_path, data, size, written, sizeof written)) return true;
    int error = errno;
    char own[300] = "";
    user_asset_path(own, sizeof own, fixed_path);
    fprintf(stderr, "vesperon: cannot write %s to %s or %s: %s\n", what, fixed_path, own, strerror(error));
    return false;
}
}  // namespace

const char* font_path() { return font_written; }
const char* builtin_skin_path() { return *skin_written ? skin_written : BUILTIN_SKIN_PATH; }

bool user_asset_path(char* out, size_t out_size, const char* fixed_path) {
    const char* slash = strrchr(fixed_path, '/');
    const char* dot = strrchr(slash ? slash : fixed_path, '.');
    size_t stem = dot ? static_cast<size_t>(dot - fixed_path) : strlen(fixed_path);
    int n = snprintf(out, out_size, "%.*s-%u%s", static_cast<int>(stem), fixed_path, static_cast<unsigned>(geteuid()),
                     fixed_path + stem);
    return n > 0 && static_cast<size_t>(n) < out_size;
}

bool names_builtin_skin(const char* path) {
    char own[300];
    return strcmp(path, BUILTIN_SKIN_PATH) == 0 || (user_asset_path(own, sizeof own, BUILTIN_SKIN_PATH) && strcmp(path, own) == 0);
}

// rename replaces whatever the name was (a link included) instead of writing through it. In a
// sticky /tmp a name that another user owns cannot be replaced: this user's own stable name
// serves instead, so that nothing is left behind and the same name comes back at every start.
const char* write_asset(const char* fixed_path, const unsigned char* data, size_t size, char* out, size_t out_size) {
    char tmp[300], own[300];
    if (!user_asset_path(own, sizeof own, fixed_path)) return "";
    if (!write_temporary(fixed_path, data, size, tmp, sizeof tmp)) return "";
    for (const char* target : {fixed_path, static_cast<const char*>(own)}) {
        if (rename(tmp, target) != 0) continue;
        // Where no sticky bit protects the name, another user could have swapped it since.
        if (!is_own_file(target) || !copy_text(out, out_size, target)) return "";
        return out;
    }
    int error = errno;
    unlink(tmp);
    errno = error;
    return "";
}

bool start_program() {
    // No SDL timer callbacks are used, and the timer subsystem's thread would wake every
    // millisecond for nothing; SDL_GetTicks and SDL_Delay work without it. The audio starts
    // with the device (open_audio_device): a machine without one still plays.
    if (!display_reachable()) return false;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return fail("cannot start SDL");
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
    copy_text(state.start_dir, state.cwd_buffer);
    char files_dir[300];
    if (!join_path(state.font_file_path, state.cwd_buffer, "vera.ttf") || !choose_files_dir(files_dir) ||
        !join_path(state.memory_path, files_dir, "memory.vesp") || !join_path(state.marker_path, files_dir, "ok.vesp")) {
        fprintf(stderr, "vesperon: the path of the player's files is too long\n");
        return false;
    }
    take_over_old_files(files_dir);

    if (!write_builtin_asset("the font", FONT_PATH, asset_font, asset_font_size, font_written) ||
        !write_builtin_asset("the skin sheet", BUILTIN_SKIN_PATH, asset_skin, asset_skin_size, skin_written))
        return false;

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

// SDL's dummy driver keeps time as a sound card does: without a device every format still
// plays its length, silently, ends and gives way to the next track.
void open_audio_device() {
    if (open_mixer(44100, AUDIO_S16LSB, 2) == 0) return;
    fprintf(stderr, "vesperon: no audio device (%s); the player goes on without sound\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    open_mixer(44100, AUDIO_S16LSB, 2);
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
    // Every way out keeps what changed since the last track start, and where the track stands.
    write_memory_file();
    write_position_file();
    if (state.screen) SDL_FreeSurface(state.screen);
    if (state.skin) SDL_FreeSurface(state.skin);
    state.skin = nullptr;
    music_free(state.music);
    state.music = nullptr;
    Mix_CloseAudio();
    if (state.current_font) TTF_CloseFont(state.current_font);
    state.current_font = nullptr;
    TTF_Quit();
    run_launcher();
}
