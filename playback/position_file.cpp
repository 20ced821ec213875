/*
 * Saves how far the playing track has got and gives that second back when the remembered track is
 * started again. Writing turns the shared state into a four-line text record and replaces the file
 * through write_file_atomically. Reading takes a second only after the record's shape, check
 * value, path and size have all matched, and otherwise falls back to 0. The reader runs after the
 * track is loaded, because it compares against the loaded size and length. Showing a second is
 * separate and also serves the jump in seek_to_second.
 */
#include "playback/position_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/state.h"
#include "device/clock.h"
#include "playback/play_clock.h"

namespace {
constexpr const char* POSITION_NAME = "position.vesp";
// A track's path, its size, a second and a check value; anything larger is no position file.
constexpr size_t POSITION_FILE_LIMIT = 4096;
constexpr uint32_t WRITE_EVERY_MS = 60000;
// A second this close to the end starts the track over.
constexpr int END_MARGIN = 2;

// FNV-1a: any change of a byte changes it.
uint32_t check_value(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

// "position.vesp" in the directory of the memory file.
bool position_path(char* out, size_t out_size) {
    if (!*state.memory_path) return false;
    const char* slash = strrchr(state.memory_path, '/');
    if (!slash) return copy_text(out, out_size, POSITION_NAME);
    std::string dir(state.memory_path, static_cast<size_t>(slash - state.memory_path));
    return join_path(out, out_size, dir.c_str(), POSITION_NAME);
}

// A whole decimal number of at most 18 digits, nothing else.
bool parse_count(const std::string& text, long long* value) {
    // Eighteen digits always fit a long long, so strtoll below cannot overflow.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    *value = strtoll(text.c_str(), nullptr, 10);
    return true;
}

// Splits a non-negative second into clock digits: 754 gives 1, 2, 3, 4, shown as 12:34. The base
// is set back by the units, here 4000 ms, so that clock_tick arrives at the same units again, and
// the equal prev_sec_units keeps clock_second from counting a second at once.
void set_clock_to(int second) {
    state.position = second;
    state.min_tens = second / 600;
    state.min_units = second / 60 % 10;
    state.sec_tens = second % 60 / 10;
    state.sec_units = second % 10;
    state.prev_sec_units = state.sec_units;
    state.clock_base = now_ms() - static_cast<uint32_t>(state.sec_units) * 1000u;
}
}  // namespace

std::string position_record(const char* track, int64_t size, int second) {
    std::string body = std::string(track) + "\n" + std::to_string(size) + "\n" + std::to_string(second) + "\n";
    char check[16];
    snprintf(check, sizeof check, "%08x\n", check_value(body));
    return body + check;
}

// Finds the four line ends first, then recomputes the check value over the first three lines with
// their newlines, exactly the bytes position_record summed.
int position_in_record(const std::string& record, const char* track, int64_t size) {
    size_t lines[4];
    size_t at = 0;
    for (size_t& end : lines) {
        end = record.find('\n', at);
        if (end == std::string::npos) return -1;
        at = end + 1;
    }
    // The fourth newline must be the last byte, so a record with anything after it is refused.
    if (at != record.size()) return -1;
    std::string body = record.substr(0, lines[2] + 1);
    char check[16];
    snprintf(check, sizeof check, "%08x", check_value(body));
    if (record.compare(lines[2] + 1, lines[3] - lines[2] - 1, check) != 0) return -1;
    if (record.compare(0, lines[0], track) != 0) return -1;
    long long stored_size = 0, second = 0;
    if (!parse_count(record.substr(lines[0] + 1, lines[1] - lines[0] - 1), &stored_size) || stored_size != size)
        return -1;
    // The bound keeps the cast to int below from changing the value.
    if (!parse_count(record.substr(lines[1] + 1, lines[2] - lines[1] - 1), &second) || second > INT_MAX) return -1;
    return static_cast<int>(second);
}

void write_position_file() {
    char path[sizeof state.memory_path + 16];
    if (!*state.playing_path || !state.music || !position_path(path, sizeof path)) return;
    int second = nothing_plays() ? 0 : state.position;
    std::string record = position_record(state.playing_path, state.file_size, second < 0 ? 0 : second);
    write_file_atomically(path, record.data(), record.size());
    state.position_saved_ms = now_ms();
}

void record_track_start() {
    char path[sizeof state.memory_path + 16];
    if (*state.playing_path && state.music) {
        write_position_file();
    } else if (position_path(path, sizeof path)) {
        unlink(path);
    }
}

void write_position_file_each_minute() {
    if (state.clock_stopped != 0 || now_ms() - state.position_saved_ms < WRITE_EVERY_MS) return;
    write_position_file();
    // Set here as well, because write_position_file can return before it sets the time; the next
    // try then still waits a minute.
    state.position_saved_ms = now_ms();
}

int remembered_second() {
    if (state.resume_position_pending == 0) return 0;
    // Cleared before the checks, so a failed try uses up the request too.
    state.resume_position_pending = 0;
    char path[sizeof state.memory_path + 16];
    char track[sizeof state.playing_path];
    if (!state.music || !position_path(path, sizeof path) || !absolute_path(state.track_path, track, sizeof track))
        return 0;
    FILE* in = open_own_file(path, POSITION_FILE_LIMIT);
    if (!in) return 0;
    char bytes[POSITION_FILE_LIMIT];
    const size_t got = fread(bytes, 1, sizeof bytes, in);
    fclose(in);
    int second = position_in_record(std::string(bytes, got), track, state.file_size);
    // With a length of 200, 197 is resumed but 198 starts over; with no known length any positive
    // second stands.
    if (second <= 0 || (state.track_length > 0 && second >= state.track_length - END_MARGIN)) return 0;
    return second;
}

void show_position(int second) {
    set_clock_to(second);
    update_progress_bar();
}
