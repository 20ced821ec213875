#include "library/search.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "core/files.h"
#include "core/state.h"
#include "library/tags.h"

namespace {
constexpr int TAG_SIZE = 128;

inline unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Reads the ID3v1 block at the end of an open file; a file shorter than a block has none.
bool read_tag(int fd, char (&block)[TAG_SIZE]) {
    off_t length = lseek(fd, 0, SEEK_END);
    bool ok = length >= TAG_SIZE && pread(fd, block, TAG_SIZE, length - TAG_SIZE) == TAG_SIZE;
    return ok && memcmp(block, "TAG", 3) == 0;
}

// A 30-byte text field of the tag, exactly as stored: up to its first zero byte, or whole.
// The other tag's text of the same field stands in for it where that tag has one.
bool field_contains(const char* field, const char* other, const char* key) {
    if (other[0]) return find_no_case(other, key) != nullptr;
    char text[31];
    memcpy(text, field, 30);
    text[30] = '\0';
    return find_no_case(text, key) != nullptr;
}

bool genre_contains(int genre, const char* name, const char* key) {
    if (name[0]) return find_no_case(name, key) != nullptr;
    return genre >= 0 && find_no_case(state.genre_names.at(genre), key);
}

// Title, artist, album, comment, then the genre's name, stopping at the first that matches:
// each from the ID3v2 tag or Vorbis comments when they have it, else from the ID3v1 block.
// Only regular files are opened (a FIFO with a music name would block), each once.
bool tag_contains(const char* path, const char* key) {
    if (!is_regular_file(path)) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char block[TAG_SIZE];
    const bool v1 = read_tag(fd, block);
    TagFields t;
    const bool other = read_tags_of(fd, &t);
    close(fd);
    if (!other && !v1) return false;
    if (!v1) memset(block, 0, sizeof block);
    int genre = t.has_genre() ? t.genre : v1 ? static_cast<unsigned char>(block[127]) : -1;
    return field_contains(block + 3, t.title, key) || field_contains(block + 33, t.artist, key) ||
           field_contains(block + 63, t.album, key) || field_contains(block + 97, t.comment, key) ||
           genre_contains(genre, t.genre_name, key);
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

int search_music() {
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
    // Nothing found leaves the list whole (no information line has moved either).
    if (found == 0) return 0;
    for (int i = 0; i < found; ++i) state.music_files.set(i, state.search_results.slots[i]);
    if (found != state.music_count) state.playlist_intact = 0;
    state.music_count = found;
    return found;
}
