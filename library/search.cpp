#include "library/search.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "core/files.h"
#include "core/state.h"
#include "playback/track_start.h"

namespace {
inline unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Reads the ID3v1 block at the end of a file. Only regular files are opened (a FIFO with a
// music name would block), and a file shorter than a block has none.
bool read_tag(const char* path, Id3v1* tag) {
    if (!is_regular_file(path)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t block[128];
    off_t length = lseek(fd, 0, SEEK_END);
    bool ok = length >= static_cast<off_t>(sizeof block) &&
              pread(fd, block, sizeof block, length - static_cast<off_t>(sizeof block)) ==
                  static_cast<ssize_t>(sizeof block);
    close(fd);
    return ok && parse_id3v1(block, sizeof block, tag);
}

bool tag_contains(const char* path, const char* key) {
    Id3v1 tag;
    if (!read_tag(path, &tag)) return false;
    return find_no_case(tag.title, key) || find_no_case(tag.artist, key) || find_no_case(tag.album, key) ||
           find_no_case(tag.comment, key) || find_no_case(state.genre_names.at(tag.genre), key);
}
}  // namespace

const char* find_no_case(const char* text, const char* key) {
    for (const char* start = text;; ++start) {
        const unsigned char* t = reinterpret_cast<const unsigned char*>(start);
        const unsigned char* k = reinterpret_cast<const unsigned char*>(key);
        while (*k && upper(*t) == upper(*k)) ++t, ++k;
        if (!*k) return start;
        if (!*start) return nullptr;
    }
}

void search_music() {
    const char* key = state.entry_text;
    int n = state.music_count < MUSIC_CAPACITY ? state.music_count : MUSIC_CAPACITY;
    int found = 0;
    for (int i = 0; i < n; ++i) {
        const char* entry = state.music_files.slots[i];
        if (!find_no_case(entry, key) && !tag_contains(entry, key)) continue;
        state.search_results.append(found, entry);
        // Matches keep their order, so an information line only ever moves down the table.
        if (found - 1 != i) state.playlist_info.set(found - 1, state.playlist_info.slots[i]);
    }
    for (int i = 0; i < found; ++i) state.music_files.set(i, state.search_results.slots[i]);
    if (found != state.music_count) state.playlist_intact = 0;
    state.music_count = found;
}
