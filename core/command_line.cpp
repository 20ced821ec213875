/*
 * Turns the arguments into a starting place, in three stages that share named_folder and
 * named_song. Parsing comes first and changes the working directory, so the later scan of "."
 * lists the named folder. Once the memory file is read, the named folder is put back in force over
 * the remembered one. After the scan, the named song is looked up in the list and played. In the
 * helpers, -1 means carry on and other results are exit statuses.
 */
#include "core/command_line.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/state.h"
#include "playback/sequence.h"

namespace {
// The folder and song named on the command line ("" when none), the folder resolved.
char named_folder[300] = "";
char named_song[SLOT_SIZE] = "";

void print_help() {
    printf(
        "Usage: vesperon [FOLDER | SONG]\n"
        "Plays the music of a folder: MP3, Ogg Vorbis, Opus, FLAC, WAV, M4A and tracker modules.\n"
        "\n"
        "  FOLDER     the folder to browse (by default the current one)\n"
        "  SONG       a song to play, browsing its folder\n"
        "  --help     show this help and exit\n"
        "  --version  show the version and exit\n"
        "\n"
        "The arrow keys move through the list, b plays, x pauses, a stops, r and l skip; the\n"
        "README lists every key. The player remembers where it was in\n"
        "$XDG_STATE_HOME/vesperon (by default ~/.local/state/vesperon).\n");
}

int refuse(const char* what, const char* path, const char* why) {
    fprintf(stderr, "vesperon: %s %s: %s\n", what, path, why);
    return 1;
}

// Changes to `folder` after checking that it can be listed: the start-up scan would otherwise
// end the program with a less helpful message.
int enter_named_folder(const char* folder) {
    // Listing needs read permission and entering needs search permission, so both are tried.
    DIR* d = opendir(folder);
    if (!d) return refuse("cannot read the folder", folder, strerror(errno));
    closedir(d);
    if (chdir(folder) != 0) return refuse("cannot enter the folder", folder, strerror(errno));
    // getcwd gives the path with links resolved, the form keep_named_folder compares with. A path
    // too long for the buffer is refused here.
    if (!getcwd(named_folder, sizeof named_folder)) return refuse("cannot name the folder", folder, strerror(errno));
    return -1;
}

int name_start(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return refuse("no such folder or song", path, strerror(errno));
    if (S_ISDIR(st.st_mode)) return enter_named_folder(path);
    if (!S_ISREG(st.st_mode)) return refuse("not a folder or a song", path, "neither a directory nor a file");
    if (!copy_text(named_song, file_name_of(path))) return refuse("the name is too long", path, strerror(ENAMETOOLONG));
    const char* slash = strrchr(path, '/');
    if (!slash) return enter_named_folder(".");
    char folder[4096];
    // The root keeps its slash: "/a.mp3" gives length 1 and "/", while "music/a.mp3" gives 5 and
    // "music".
    size_t len = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (len >= sizeof folder) return refuse("the path is too long", path, strerror(ENAMETOOLONG));
    memcpy(folder, path, len);
    folder[len] = '\0';
    return enter_named_folder(folder);
}
}  // namespace

int read_command_line(int argc, char** argv) {
    const char* start = nullptr;
    bool options = true;  // until "--", which lets a folder's name begin with "-"
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options && strcmp(arg, "--") == 0) {
            options = false;
            continue;
        }
        if (options && (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)) {
            print_help();
            return 0;
        }
        if (options && strcmp(arg, "--version") == 0) {
            printf("vesperon %s\n", VESPERON_VERSION);
            return 0;
        }
        // A second path is refused like an unknown option; after "--", "-x" counts as a path.
        if ((options && arg[0] == '-') || start) {
            fprintf(stderr, "vesperon: unexpected argument '%s'\nTry 'vesperon --help'.\n", arg);
            return 2;
        }
        start = arg;
    }
    // The path is checked only after the loop, so --help wins even behind a path that does not
    // exist.
    return start ? name_start(start) : -1;
}

void keep_named_folder() {
    if (!*named_folder) return;
    char remembered[4096];
    // Links are resolved before comparing, so the same folder under another spelling keeps its
    // remembered track and playlist.
    if (*state.resume_dir && realpath(state.resume_dir, remembered) && strcmp(remembered, named_folder) == 0) return;
    // The remembered folder was entered while the memory file was read: back to the named one,
    // where the remembered track is not.
    if (chdir(named_folder) != 0) return;
    // An empty resume_dir makes the player start idle, and clearing playlist_loaded keeps
    // main_loop_start from loading the remembered playlist over the named folder's list.
    state.resume_dir[0] = '\0';
    state.playlist_loaded = 0;
    state.playlist_from_memory = 0;
}

void play_named_song() {
    if (!*named_song) return;
    for (int i = 0; i < state.music_count; ++i) {
        if (strcmp(state.music_files.at(i), named_song) != 0) continue;
        // The cursor has to stand in the file part, on the song, before play_selected is called. A
        // song missing from the list leaves the cursor alone and starts nothing.
        state.dir_cursor = state.dir_count;
        state.file_cursor = i;
        play_selected();
        return;
    }
}
