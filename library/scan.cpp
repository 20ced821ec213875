#include "library/scan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "library/pictures.h"
#include "library/playlist.h"
#include "screen/text.h"

bool is_directory(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_music_name(const char* name) {
    static const char* const kinds[] = {".mp3", ".ogg", ".mod", ".wav", ".flac", ".m4a", ".m4b", ".mp4", ".aac",
#if VESPERON_OPUS
                                        ".opus",
#endif
    };
    for (const char* kind : kinds)
        if (strstr(name, kind)) return true;
    return false;
}

int32_t sort_key(const char* name) {
    int c0 = static_cast<unsigned char>(name[0]);
    int c1 = c0 ? static_cast<unsigned char>(name[1]) : 0;
    int c2 = c1 ? static_cast<unsigned char>(name[2]) : 0;
    int f = c0 > 96 ? c0 - 32 : c0;
    return 10000 * f + 140 * c1 + c2;
}

int name_order(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    auto digit = [](unsigned char c) { return c >= '0' && c <= '9'; };
    while (*x && *y) {
        if (digit(*x) && digit(*y)) {
            // Numbers by value: leading zeros dropped, then the longer is the greater.
            while (*x == '0' && digit(x[1])) ++x;
            while (*y == '0' && digit(y[1])) ++y;
            size_t nx = 0, ny = 0;
            while (digit(x[nx])) ++nx;
            while (digit(y[ny])) ++ny;
            if (nx != ny) return nx < ny ? -1 : 1;
            for (size_t i = 0; i < nx; ++i)
                if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
            x += nx;
            y += ny;
            continue;
        }
        if (fold(*x) != fold(*y)) return fold(*x) < fold(*y) ? -1 : 1;
        ++x;
        ++y;
    }
    if (*x || *y) return *x ? 1 : -1;
    // Names alike but for case or leading zeros: byte order keeps the result fixed.
    return strcmp(a, b);
}

namespace {
// Applies a permutation to the first n slots of a table: slot k receives old slot order[k].
// Follows each cycle with one spare slot, so every entry is copied once.
template <int N>
void permute(PathTable<N>& table, const int* order, int n, bool* placed) {
    std::fill(placed, placed + n, false);
    char spare[SLOT_SIZE];
    for (int start = 0; start < n; ++start) {
        if (placed[start] || order[start] == start) continue;
        memcpy(spare, table.slots[start], SLOT_SIZE);
        int k = start;
        while (order[k] != start) {
            memcpy(table.slots[k], table.slots[order[k]], SLOT_SIZE);
            placed[k] = true;
            k = order[k];
        }
        memcpy(table.slots[k], spare, SLOT_SIZE);
        placed[k] = true;
    }
}

// "opendir() failure; <what the player does about it>" on standard output.
void note_failure(const char* call, const char* outcome) {
    printf("%s failure; %s", call, outcome);
    fflush(stdout);
}

void empty_lists() {
    state.music_count = 0;
    state.music_cut = 0;
    state.dir_count = 0;
    state.skin_count = 0;
    state.playlist_count = 0;
    state.picture_count = 0;
    state.file_cursor = 0;
    state.dir_cursor = 0;
    state.playlist_intact = 0;
}

// True when `a` comes before `b` in the music list's order: by key, equal keys by name.
bool sorts_before(const char* a, const char* b) {
    const int32_t ka = sort_key(a), kb = sort_key(b);
    return ka != kb ? ka < kb : name_order(a, b) < 0;
}

// Adds a music name to the list. A full list keeps the names that come first in its own order,
// not the first the directory gives: at the first name past the capacity its slots are made a
// heap with the slot of the last name in that order on top, and each further name that sorts
// before that one takes its slot.
void keep_music(const char* name) {
    static int heap[MUSIC_CAPACITY];
    if (state.music_count < MUSIC_CAPACITY) {
        state.music_files.append(state.music_count, name);
        return;
    }
    if (strlen(name) >= SLOT_SIZE) return;
    auto earlier = [](int a, int b) { return sorts_before(state.music_files.slots[a], state.music_files.slots[b]); };
    if (!state.music_cut) {
        std::iota(heap, heap + MUSIC_CAPACITY, 0);
        std::make_heap(heap, heap + MUSIC_CAPACITY, earlier);
        state.music_cut = 1;
    }
    if (!sorts_before(name, state.music_files.slots[heap[0]])) return;
    std::pop_heap(heap, heap + MUSIC_CAPACITY, earlier);
    copy_text(state.music_files.slots[heap[MUSIC_CAPACITY - 1]], SLOT_SIZE, name);
    std::push_heap(heap, heap + MUSIC_CAPACITY, earlier);
}

// Reads the working directory into the lists. "." is left out and ".." takes slot 0 of
// dir_names whatever its place in the stream, as on the card, where the stream starts with
// ".", "..". A full list takes no more; a name that does not fit a slot is left out.
// Returns the call that failed ("opendir()" or "readdir()"), or null when the listing is whole.
const char* read_working_directory() {
    empty_lists();
    if (!getcwd(state.cwd_buffer, sizeof state.cwd_buffer)) copy_text(state.cwd_buffer, ".");
    state.current_dir = state.cwd_buffer;

    DIR* stream = opendir(".");
    if (!stream) return "opendir()";
    int dirs = 1;  // slot 0 is kept for ".."
    bool parent = false;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (!entry) break;
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0) continue;
        if (is_directory(name)) {
            if (strcmp(name, "..") == 0)
                parent = state.dir_names.set(0, name);
            else
                state.dir_names.append(dirs, name);
        }
        if (is_music_name(name)) keep_music(name);
        if (strstr(name, ".skin")) state.skin_files.append(state.skin_count, name);
        if (strstr(name, ".m3u")) state.playlist_files.append(state.playlist_count, name);
        if (is_picture_name(name)) state.picture_files.append(state.picture_count, name);
    }
    bool failed = errno != 0;
    closedir(stream);
    if (!parent) {
        memmove(state.dir_names.slots[0], state.dir_names.slots[1], static_cast<size_t>(dirs - 1) * SLOT_SIZE);
        --dirs;
    }
    state.dir_count = dirs;
    return failed ? "readdir()" : nullptr;
}

bool change_directory(const char* path) { return path && chdir(path) == 0; }

// A folder removed while it is the working directory still opens but lists nothing, not even
// "..": climbing to the nearest folder that still exists is the only way to offer a way on.
// Returns true when it climbed. A path of PATH_MAX bytes has fewer levels than the bound, which
// only keeps a ".." that leads nowhere from spinning.
bool climb_out_of_removed() {
    constexpr int MAX_LEVELS = PATH_MAX / 2;
    int levels = 0;
    while (levels < MAX_LEVELS && working_directory_removed() && change_directory("..")) ++levels;
    return levels > 0;
}

// Folders by name, as the ties of the music are ordered ("Sub 9" before "Sub 10"): the order the
// directory gives means nothing to a user. ".." stays first.
void sort_directories() {
    static int order[DIR_CAPACITY];
    static bool placed[DIR_CAPACITY];
    const int n = std::min(state.dir_count, DIR_CAPACITY);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::sort(order, order + n, [](int a, int b) {
        const bool up_a = strcmp(state.dir_names.slots[a], "..") == 0;
        const bool up_b = strcmp(state.dir_names.slots[b], "..") == 0;
        if (up_a != up_b) return up_a;
        return name_order(state.dir_names.slots[a], state.dir_names.slots[b]) < 0;
    });
    permute(state.dir_names, order, n, placed);
}

void finish_listing() {
    sort_directories();
    sort_music();
    draw_path_line();
}
}  // namespace

void sort_music() {
    static int order[MUSIC_CAPACITY];
    static int32_t keys[MUSIC_CAPACITY];
    static bool placed[MUSIC_CAPACITY];
    int n = std::min(state.music_count, MUSIC_CAPACITY);
    if (n < 2) return;
    for (int i = 0; i < n; ++i) {
        order[i] = i;
        keys[i] = sort_key(state.music_files.slots[i]);
    }
    // By key; entries of equal keys by their whole names, not in the order the directory gave.
    std::stable_sort(order, order + n, [](int a, int b) {
        if (keys[a] != keys[b]) return keys[a] < keys[b];
        return name_order(state.music_files.slots[a], state.music_files.slots[b]) < 0;
    });
    permute(state.music_files, order, n, placed);
    permute(state.playlist_info, order, n, placed);
}

void scan_directory() {
    if (const char* failed = read_working_directory()) {
        note_failure(failed, "terminating");
        exit(1);
    }
    finish_listing();
}

bool working_directory_removed() {
    // A removed directory keeps no link; one merely closed to us is not removed.
    struct stat st;
    return stat(".", &st) == 0 ? st.st_nlink == 0 : errno == ENOENT;
}

bool rescan_directory() {
    const bool climbed = climb_out_of_removed();
    const char* failed = read_working_directory();
    if (failed) {
        note_failure(failed, "listing only the parent directory\n");
        empty_lists();
        state.dir_names.append(state.dir_count, "..");
    }
    finish_listing();
    return !failed && !climbed;
}

void note_music_cut() {
    if (state.music_cut) show_notice("FIRST 2000 ONLY");
}

bool enter_directory(const char* name) {
    char previous[4096];
    const char* back = getcwd(previous, sizeof previous);
    if (!change_directory(name)) {
        rescan_directory();
        return false;
    }
    const bool climbed = climb_out_of_removed();
    const char* failed = read_working_directory();
    if (!failed) {
        finish_listing();
        return !climbed;
    }
    if (change_directory(back) && !read_working_directory()) {
        note_failure(failed, "listing the previous directory again\n");
        finish_listing();
        return false;
    }
    // No way back: the unreadable directory offers ".." alone, which climbs out of it.
    rescan_directory();
    return false;
}
