#include "library/playlist.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/state.h"
#include "screen/skin.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
constexpr const char* HEADER_LINE = "##EXTM3U:\n";
constexpr const char* INFO_LINE = "#EXTINF:\n";
// Room for a full list of pairs of long lines; a larger file is no playlist of this player's.
constexpr size_t PLAYLIST_FILE_LIMIT = 4u << 20;
// Where "...SAVED..." appears; a longer notice ends at the screen's edge instead of running past.
constexpr int NOTICE_X = 265, NOTICE_Y = 104, NOTICE_RIGHT = 318;

// The path of a pair as the list keeps it: line end (CR LF or LF) removed and backslashes
// turned into slashes. False when the path cannot be kept: a zero byte, or more than a slot
// holds. Bytes of 128 and more are names in UTF-8 or Latin-1, kept as they are.
bool take_path(char* line, ssize_t length, char* slot) {
    size_t n = static_cast<size_t>(length);
    if (n > 0 && line[n - 1] == '\n') --n;
    if (n > 0 && line[n - 1] == '\r') --n;
    if (n >= SLOT_SIZE) return false;
    for (size_t i = 0; i < n; ++i) {
        if (line[i] == '\0') return false;
        if (line[i] == '\\') line[i] = '/';
    }
    memcpy(slot, line, n);
    slot[n] = '\0';
    return true;
}

// A line that may stand where no path is taken: a comment, a directive or a blank line, maybe
// indented. Anything else there is a path the pairs have passed over.
bool passes_over_no_path(const char* line) {
    line += strspn(line, " \t");
    return line[0] == '#' || strcmp(line, "\n") == 0 || strcmp(line, "\r\n") == 0;
}

// Reads the pairs after the first line into music_files and playlist_info. Returns true when
// nothing was skipped, cut or left unread and the pairs are in step (information lines where
// they belong, no directive read as a path), so that writing the list back in this program's
// form keeps every entry.
bool read_pairs(FILE* file) {
    char* info = nullptr;
    char* path = nullptr;
    size_t info_size = 0, path_size = 0;
    bool whole = true;
    state.music_count = 0;
    if (getline(&info, &info_size, file) >= 0) {
        if (!passes_over_no_path(info)) whole = false;
        for (;;) {
            ssize_t info_length = getline(&info, &info_size, file);
            if (info_length < 0) break;
            if (state.music_count == MUSIC_CAPACITY) {
                whole = false;
                break;
            }
            ssize_t path_length = getline(&path, &path_size, file);
            if (path_length < 0 || path[path_length - 1] != '\n') {
                whole = false;  // a pair cut short by the end of the file
                break;
            }
            if (!passes_over_no_path(info) || path[0] == '#') whole = false;
            if (!take_path(path, path_length, state.music_files.slots[state.music_count])) {
                whole = false;
                continue;
            }
            // An information line too long for its slot is cut; it is only ever written back.
            char* info_slot = state.playlist_info.slots[state.music_count];
            if (!copy_text_cut(info_slot, SLOT_SIZE, info) || strlen(info) != static_cast<size_t>(info_length))
                whole = false;
            ++state.music_count;
        }
    }
    if (ferror(file)) whole = false;
    free(info);
    free(path);
    return whole;
}

// True when the PLAYLIST BROWSER's list already holds `name`.
bool listed_playlist(const char* name) {
    for (int i = 0; i < state.playlist_count; ++i)
        if (strcmp(state.playlist_files.at(i), name) == 0) return true;
    return false;
}
}  // namespace

void load_playlist() {
    const char* name = nullptr;
    if (state.playlist_from_memory)
        name = state.playlist_name;
    else if (state.picker_cursor >= 0 && state.picker_cursor < state.playlist_count)
        name = state.playlist_files.at(state.picker_cursor);
    const bool remembered = state.playlist_from_memory;
    state.playlist_from_memory = 0;
    // Only a regular file is read: a FIFO with a playlist name would block the player.
    FILE* file = name ? open_own_file(name, PLAYLIST_FILE_LIMIT) : nullptr;
    if (!file) {
        // A remembered playlist that is gone: the player starts as if none was remembered.
        if (remembered) state.playlist_loaded = 0;
        return;
    }
    bool whole = read_pairs(file);
    fclose(file);

    state.file_cursor = 0;
    state.playlist_loaded = 1;
    if (!copy_text(state.playlist_dir, state.current_dir)) state.playlist_dir[0] = '\0';
    if (name != state.playlist_name) copy_text(state.playlist_name, name);
    // The rewrite needs the file's absolute path; without it the header shows the name alone.
    if (state.current_dir[0] != '/' || !join_path(state.playlist_path, state.current_dir, state.playlist_name)) {
        copy_text(state.playlist_path, state.playlist_name);
        whole = false;
    }
    state.playlist_intact = whole ? 1 : 0;
    draw_playlist_line();
}

bool save_playlist() {
    char file[1024];
    // An empty directory (the name entry could not hold the current one) would put the
    // playlist in the root directory.
    if (!state.editor_dir[0] || !join_path(file, state.editor_dir, state.entry_text)) {
        show_refused();
        return false;
    }
    std::string bytes = HEADER_LINE;
    for (int i = state.editor_count - 1; i >= 0; --i) {
        bytes += INFO_LINE;
        bytes += state.editor_entries.at(i);
        bytes += "\r\n";
    }
    if (!write_file_atomically(file, bytes.data(), bytes.size())) {
        show_refused();
        return false;
    }
    // The PLAYLIST BROWSER offers it at once when it lies in the directory listed now.
    if (strcmp(state.editor_dir, state.current_dir) == 0 && !listed_playlist(state.entry_text))
        state.playlist_files.append(state.playlist_count, state.entry_text);
    draw_text_11(state.screen, "...SAVED...", NOTICE_X, NOTICE_Y, GREEN.r, GREEN.g, GREEN.b);
    present_screen();
    return true;
}

bool playlist_name_taken() {
    char file[1024];
    struct stat st;
    return join_path(file, state.editor_dir, state.entry_text) && lstat(file, &st) == 0;
}

bool rewrite_playlist() {
    if (!state.playlist_loaded || !state.playlist_intact) return false;
    std::string bytes = HEADER_LINE;
    for (int i = 0; i < state.music_count; ++i) {
        const char* entry = state.music_files.at(i);
        if (strcmp(entry, REMOVED_MARK) == 0) continue;
        bytes += state.playlist_info.at(i);
        bytes += entry;
        bytes += "\r\n";
    }
    return write_file_atomically(state.playlist_path, bytes.data(), bytes.size());
}

void show_notice(const char* text) {
    int x = NOTICE_X;
    int w = text_width(state.font_11, text);
    if (x + w > NOTICE_RIGHT) x = NOTICE_RIGHT - w;
    draw_text_11(state.screen, text, x, NOTICE_Y, RED.r, RED.g, RED.b);
    present_screen();
}

void show_refused() { show_notice("REFUSED"); }

void draw_playlist_line() {
    reopen_font(9);
    draw_playlist_field(state.playlist_path, 6);
}
