#include "playback/memory_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/startup.h"
#include "core/state.h"
#include "playback/engine/music.h"
#include "playback/position_file.h"
#include "playback/track_start.h"

namespace {
constexpr const char* TRAILER = "traaaalala";
// Eleven lines of at most a slot each and the trailer; anything larger is no memory file.
constexpr size_t MEMORY_FILE_LIMIT = 4096;

// Reader limit of a path line, newline and terminator included: a whole slot, so that every
// path the player holds is read back as it was written.
constexpr size_t PATH_LINE_LIMIT = SLOT_SIZE + 1;
constexpr size_t TOKEN_LIMIT = 4;

const char* const SETUP_TOKENS[] = {"one", "two", "the", "fou"};
const char* const CPU_TOKENS[] = {"140", "var", "130", "115", "100", "150"};
const char* const VIEW_TOKENS[] = {"fil", "gfx", "min"};
// A line after the view only when the setting is on, so that the file stays as it always was
// otherwise; a file without it reads its trailer there, which matches no token: OFF.
const char* const REPLAY_GAIN_TOKENS[] = {"", "trk", "alb"};

template <size_t N>
const char* token_for(const char* const (&tokens)[N], int value) {
    return value >= 0 && value < static_cast<int>(N) ? tokens[value] : "";
}

// The value of a token, or `fallback` when it matches none.
template <size_t N>
int value_of(const char* const (&tokens)[N], const char* text, int fallback) {
    for (size_t i = 0; i < N; ++i)
        if (strcmp(tokens[i], text) == 0) return static_cast<int>(i);
    return fallback;
}

enum class Line { NONE, READ, TOO_LONG };

// Consumes one whole line, however long; keeps it in buf (without its newline) when it fits
// a field read with `limit` bytes, newline and terminator included.
Line read_line(FILE* f, char* buf, size_t limit) {
    size_t n = 0;
    bool any = false, fits = true;
    int c;
    while ((c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (n + 2 < limit) {
            buf[n++] = static_cast<char>(c);
        } else {
            fits = false;
        }
    }
    if (!any) return Line::NONE;
    if (!fits) return Line::TOO_LONG;
    buf[n] = '\0';
    return Line::READ;
}

// Reads a path line into `field`; a line too long for it leaves the field as it was.
template <size_t N>
bool read_path_line(FILE* f, char (&field)[N]) {
    char line[PATH_LINE_LIMIT];
    if (read_line(f, line, PATH_LINE_LIMIT) != Line::READ) return false;
    return copy_text(field, line);
}

// A token line: its text, or "" when missing or too long for a token.
std::string read_token(FILE* f) {
    char token[TOKEN_LIMIT + 1];
    return read_line(f, token, TOKEN_LIMIT + 1) == Line::READ ? token : "";
}

// A path holding a line end would be read back as two lines and shift every line after it;
// it is written as an empty line instead, which resumes nothing, as an over-long line does.
void append_line(std::string& out, const char* text) {
    if (!strchr(text, '\n')) out.append(text);
    out.push_back('\n');
}

// The memory file a track start composed, kept until that track has sounded.
std::string held_text;
// The directory and the list's entry of the track started last, as its start named them.
std::string started_dir, started_entry;

void skip_memory_file() {
    state.clock_stopped = 1;
    state.memory_skipped = 1;
    copy_text(state.loaded_skin_path, builtin_skin_path());
}

std::string memory_file_text(const char* dir, const char* track) {
    std::string out;
    append_line(out, dir);
    append_line(out, track);
    out.append(state.shuffle == 1 ? "yes\n" : "no\n");
    out.push_back(static_cast<char>(state.volume & 0xFF));
    out.push_back('\n');
    append_line(out, state.default_skin_path);
    if (state.playlist_loaded == 1) {
        out.append("yes\n");
        append_line(out, state.playlist_dir);
        append_line(out, state.playlist_name);
    } else {
        out.append("no\nno\nno\n");
    }
    out.append(token_for(SETUP_TOKENS, state.screen_setup)).append("\n");
    out.append(token_for(CPU_TOKENS, state.cpu_speed)).append("\n");
    out.append(token_for(VIEW_TOKENS, state.screen_view)).append("\n");
    if (*token_for(REPLAY_GAIN_TOKENS, state.replay_gain))
        out.append(token_for(REPLAY_GAIN_TOKENS, state.replay_gain)).append("\n");
    out.append(TRAILER);
    return out;
}

void write_text(const std::string& text) {
    if (!*state.memory_path) return;
    // A file replaced whole: a power loss leaves the old one or the new one, never half.
    write_file_atomically(state.memory_path, text.data(), text.size());
}
}  // namespace

void write_memory_file() {
    const bool started = state.memory_write_pending == 1;
    state.memory_write_pending = 0;
    // Since the playing track started, the list may have been reordered or replaced under
    // track_path (shuffle, another folder entered): the file then names the track that plays,
    // where its start found it, as the position file does.
    const bool moved = *state.playing_path && !started_entry.empty() && !is_playing_track(state.track_path);
    write_text(moved ? memory_file_text(started_dir.c_str(), started_entry.c_str())
                     : memory_file_text(state.current_dir, state.track_path));
    // A start whose own write was still waiting brings the position file along, as that write
    // would have.
    if (started) record_track_start();
}

void write_memory_file_once_sounded() {
    started_dir = state.current_dir;
    started_entry = state.track_path;
    held_text = memory_file_text(state.current_dir, state.track_path);
    state.memory_write_pending = 1;
}

void write_pending_memory_file() {
    if (state.memory_write_pending != 1 || !music_sounded(state.music)) return;
    state.memory_write_pending = 0;
    write_text(held_text);
    record_track_start();
}

void read_memory_file() {
    copy_text(state.loaded_skin_path, builtin_skin_path());
    state.track_path = "x";
    // Only a regular file counts as the marker: a link that switches it off is no marker.
    if (!is_regular_file(state.marker_path)) {
        skip_memory_file();
        return;
    }
    state.memory_skipped = 0;
    remove(state.marker_path);
    flush_to_storage(state.marker_path);

    FILE* f = open_own_file(state.memory_path, MEMORY_FILE_LIMIT);
    if (!f) {
        skip_memory_file();
        return;
    }
    if (read_path_line(f, state.resume_dir)) enter_resume_dir();
    read_path_line(f, state.resume_track);
    if (read_token(f) == "yes") state.shuffle = 1;
    int volume = fgetc(f);
    state.volume = volume == EOF ? 255 : volume;
    fgetc(f);
    read_path_line(f, state.loaded_skin_path);
    // The built-in sheet may have been written under the other of its names in that run.
    if (names_builtin_skin(state.loaded_skin_path)) copy_text(state.loaded_skin_path, builtin_skin_path());
    if (read_token(f) == "yes") {
        bool dir_read = read_path_line(f, state.playlist_dir);
        bool name_read = read_path_line(f, state.playlist_name);
        // A playlist named by a line that did not fit is not loaded.
        if (dir_read && name_read) {
            state.playlist_loaded = 1;
            state.playlist_from_memory = 1;
        }
    } else {
        read_token(f);
        read_token(f);
    }
    state.screen_setup = value_of(SETUP_TOKENS, read_token(f).c_str(), 0);
    state.cpu_speed = value_of(CPU_TOKENS, read_token(f).c_str(), 0);
    state.screen_view = value_of(VIEW_TOKENS, read_token(f).c_str(), 0);
    state.replay_gain = value_of(REPLAY_GAIN_TOKENS, read_token(f).c_str(), 0);
    fclose(f);
    state.resume_pending = 1;
}

bool enter_resume_dir() { return *state.resume_dir && chdir(state.resume_dir) == 0; }

void write_marker() {
    write_file_atomically(state.marker_path, "", 0);
    state.marker_written = 1;
}

void maybe_write_marker() {
    if (state.marker_written == 0 && state.sec_units > 1) write_marker();
}
