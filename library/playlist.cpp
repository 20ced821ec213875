#include "library/playlist.h"

#include <sys/stat.h>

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

// One line of a playlist file: its text (at most a slot's size of it kept) and the line end
// that closed it, LF, CR LF or CR alone; none for a last line without one.
struct ListLine {
    std::string text;
    std::string end;
    bool cut = false;  // the line was longer than what is kept
};

// False at the end of the file.
bool read_list_line(FILE* file, ListLine& line) {
    line.text.clear();
    line.end.clear();
    line.cut = false;
    bool any = false;
    for (int c; (c = getc(file)) != EOF;) {
        any = true;
        if (c == '\n') {
            line.end = "\n";
            break;
        }
        if (c == '\r') {
            const int next = getc(file);
            line.end = next == '\n' ? "\r\n" : "\r";
            if (next != '\n' && next != EOF) ungetc(next, file);
            break;
        }
        if (line.text.size() < SLOT_SIZE) {
            line.text.push_back(static_cast<char>(c));
        } else {
            line.cut = true;
        }
    }
    return any;
}

// The first line is the list's header (this program writes "##EXTM3U:", others "#EXTM3U"), and
// is replaced when the list is written back, unless it carries an entry: a path, or the
// information line of the first path.
bool is_header(const char* text) { return text[0] == '#' && strncmp(text, "#EXTINF", 7) != 0; }

// The path of an entry as the list keeps it: backslashes turned into slashes. False when it
// cannot be kept: a zero byte, or more than a slot holds. Bytes of 128 and more are names in
// UTF-8 or Latin-1, kept as they are.
bool take_path(const ListLine& line, char* slot) {
    if (line.cut || line.text.size() >= SLOT_SIZE || line.text.find('\0') != std::string::npos) return false;
    for (size_t i = 0; i < line.text.size(); ++i) slot[i] = line.text[i] == '\\' ? '/' : line.text[i];
    slot[line.text.size()] = '\0';
    return true;
}

// Reads the entries into music_files, and into playlist_info the comment and directive lines
// that came before each (an #EXTINF line, most often none), byte for byte with their line ends.
// Every line that is neither blank nor a comment is an entry, with or without an information
// line. Returns true when nothing was skipped, cut or left unread, so that writing the list back
// in this program's form keeps every entry and every line before one (the header line is
// replaced, blank lines are dropped).
bool read_entries(FILE* file) {
    static constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
    ListLine line;
    std::string before;  // the lines since the last entry that belong to the next one
    bool whole = true, first = true;
    state.music_count = 0;
    state.music_cut = 0;
    while (read_list_line(file, line)) {
        if (first && line.text.compare(0, 3, BYTE_ORDER_MARK) == 0) line.text.erase(0, 3);
        // Blank lines are no entries, and comments and directives may be indented.
        const size_t start = line.text.find_first_not_of(" \t");
        const bool blank = start == std::string::npos;
        const bool header = first && !blank && is_header(line.text.c_str() + start);
        first = false;
        if (header || blank) continue;
        if (line.text[start] == '#') {
            if (line.cut || line.text.find('\0') != std::string::npos) whole = false;
            before += line.text + line.end;
            continue;
        }
        if (state.music_count == MUSIC_CAPACITY) {
            whole = false;
            break;
        }
        if (!take_path(line, state.music_files.slots[state.music_count])) {
            whole = false;
            before.clear();
            continue;
        }
        // Lines too long for the slot are cut; they are only ever written back.
        if (!copy_text_cut(state.playlist_info.slots[state.music_count], SLOT_SIZE, before.c_str())) whole = false;
        before.clear();
        ++state.music_count;
    }
    // Comments after the last entry have no slot to be kept in.
    if (!before.empty() || ferror(file)) whole = false;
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
    bool whole = read_entries(file);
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
