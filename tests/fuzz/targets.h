// The fuzz targets' bodies: each feeds arbitrary bytes through the real code and checks what
// must hold whatever the bytes are. The libFuzzer programs (fuzz_*.cpp) and the replay of the
// kept crashers (tests/hostile.h) share them.
#pragma once

#include <SDL/SDL.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/startup.h"
#include "core/state.h"
#include "core/utf8.h"
#include "library/picture_decode.h"
#include "library/playlist.h"
#include "library/scan.h"
#include "library/search.h"
#include "library/tags.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/track_start.h"
#include "screen/skin.h"
#include "screen/text.h"

namespace fuzz {

// What a failed check does: the fuzzer aborts (a crash it keeps); the replay records a failure.
inline void (*&fail_hook())(const char*) {
    static void (*hook)(const char*) = [](const char* what) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    };
    return hook;
}

#define FUZZ_STR2(x) #x
#define FUZZ_STR(x) FUZZ_STR2(x)
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) ::fuzz::fail_hook()(#cond " (" __FILE__ ":" FUZZ_STR(__LINE__) ")"); \
    } while (0)

// A directory of the fuzzer's own for the files it writes; in memory when possible, since the
// player flushes what it writes to storage.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::string t = std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/vesperon-fuzz.XXXXXX";
        if (!mkdtemp(&t[0])) abort();
        return t;
    }();
    return dir;
}

// Removes the scratch directory and what is left in it (one level: the targets make no more).
inline void remove_scratch_dir() {
    const std::string& dir = scratch_dir();
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Made now, so that it outlives the removal at exit.
inline void remove_scratch_dir_at_exit() {
    scratch_dir();
    atexit(remove_scratch_dir);
}

inline std::string scratch_path(const char* name) { return scratch_dir() + "/" + name; }

inline void write_bytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

inline bool terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

// Every entry in use holds a terminated string and the count lies within the table.
template <int N>
bool table_sound(const PathTable<N>& table, int count) {
    if (count < 0 || count > N) return false;
    for (int i = 0; i < count; ++i)
        if (!terminated(table.slots[i], SLOT_SIZE)) return false;
    return true;
}

// Runs `body` in `dir` and comes back to the directory it was called from.
template <typename Body>
void inside(const std::string& dir, Body body) {
    char back[4096];
    if (!getcwd(back, sizeof back) || chdir(dir.c_str()) != 0) abort();
    body();
    if (chdir(back) != 0) abort();
}

// A clean state that keeps the screen, sheet and fonts of the started program.
inline void reset_keeping_handles() {
    SDL_Surface *screen = state.screen, *skin = state.skin;
    TTF_Font* fonts[] = {state.current_font, state.font_7,  state.font_8,  state.font_9,
                         state.font_11,      state.font_12, state.font_14, state.font_18};
    const uint8_t *text = state.text_colour, *list = state.list_colour;
    reset_player_state();
    state.screen = screen;
    state.skin = skin;
    TTF_Font** slots[] = {&state.current_font, &state.font_7,  &state.font_8,  &state.font_9,
                          &state.font_11,      &state.font_12, &state.font_14, &state.font_18};
    for (size_t i = 0; i < sizeof fonts / sizeof fonts[0]; ++i) *slots[i] = fonts[i];
    state.text_colour = text;
    state.list_colour = list;
}

// The music engine on the file `file` holding the bytes: load, facts, play to the end or a
// bounded amount, seek, play.
inline void music_bytes(const std::string& file, const uint8_t* data, size_t size) {
    write_bytes(file, data, size);
    Music* m = music_load(file.c_str());
    if (m) {
        const MusicInfo& info = music_info(m);
        FUZZ_CHECK(info.length_ms >= 0 && info.bitrate_kbps >= 0);
        FUZZ_CHECK(info.sample_rate >= 1000 && info.sample_rate <= 384000);
        FUZZ_CHECK(info.channels >= 1 && info.channels <= 8);
        FUZZ_CHECK(music_play(m) == 0);
        static uint8_t out[4096];
        // Up to about a second of output, a seek, and a little more.
        for (int i = 0; i < 12 && music_playing(); ++i) music_render(out, sizeof out);
        if (music_set_position(1.0) == 0) FUZZ_CHECK(music_playing());
        for (int i = 0; i < 4 && music_playing(); ++i) music_render(out, sizeof out);
        music_halt();
        FUZZ_CHECK(!music_playing());
        music_free(m);
    }
    unlink(file.c_str());
}

// The music engine on a file holding the bytes after the first, which picks the name's
// extension (and so the decoder).
inline void music_file(const uint8_t* data, size_t size) {
    static const char* const names[] = {"m.mp3", "m.ogg", "m.wav", "m.flac", "m.mod", "m.xm", "m.s3m", "m.bin"};
    if (size == 0) return;
    music_bytes(scratch_path(names[data[0] % (sizeof names / sizeof names[0])]), data + 1, size - 1);
}

// The Opus decoder on a file holding the bytes.
inline void opus_file(const uint8_t* data, size_t size) { music_bytes(scratch_path("m.opus"), data, size); }

// The MPEG-4 decoder on a file holding the bytes after the first, as an M4A when that byte is
// even and as raw ADTS AAC when it is odd.
inline void mp4_file(const uint8_t* data, size_t size) {
    if (size == 0) return;
    music_bytes(scratch_path(data[0] % 2 == 0 ? "m.m4a" : "m.aac"), data + 1, size - 1);
}

// The whole track start on a file holding the bytes: two entries, the file and a missing one.
// Needs the program started (screen and fonts).
inline void track_file(const uint8_t* data, size_t size) {
    std::string file = scratch_path("track.mp3");
    write_bytes(file, data, size);
    reset_keeping_handles();
    state.music_files.append(state.music_count, file.c_str());
    state.music_files.append(state.music_count, scratch_path("gone.mp3").c_str());
    state.track_path = state.music_files.at(0);
    start_track();
    FUZZ_CHECK(state.music_count == 2);
    FUZZ_CHECK(state.file_cursor >= 0 && state.file_cursor < 2);
    FUZZ_CHECK(terminated(state.bitrate_label, sizeof state.bitrate_label));
    if (state.music) {
        FUZZ_CHECK(state.file_cursor == 0 && state.file_size == static_cast<long>(size));
        FUZZ_CHECK(state.track_length >= 0);
    } else {
        FUZZ_CHECK(state.clock_stopped == 1 && !music_playing());
    }
    FUZZ_CHECK(terminated(state.tag_title, sizeof state.tag_title) &&
               terminated(state.tag_artist, sizeof state.tag_artist) &&
               terminated(state.tag_album, sizeof state.tag_album) && terminated(state.tag_year, sizeof state.tag_year) &&
               terminated(state.tag_comment, sizeof state.tag_comment));
    FUZZ_CHECK(state.tag_genre >= -1 && state.tag_genre <= 255);
    unlink(file.c_str());
}

// The playlist reader on a file holding the bytes. A list read without loss must survive a
// rewrite: written back and read again it gives the same entries.
inline void playlist(const uint8_t* data, size_t size) {
    write_bytes(scratch_path("list.m3u"), data, size);
    inside(scratch_dir(), [&] {
        reset_player_state();
        copy_text(state.cwd_buffer, scratch_dir().c_str());
        state.playlist_from_memory = 1;
        copy_text(state.playlist_name, "list.m3u");
        load_playlist();
        FUZZ_CHECK(state.playlist_loaded == 1);
        FUZZ_CHECK(table_sound(state.music_files, state.music_count));
        FUZZ_CHECK(table_sound(state.playlist_info, state.music_count));
        FUZZ_CHECK(terminated(state.playlist_path, sizeof state.playlist_path));
        for (int i = 0; i < state.music_count; ++i) {
            for (const char* p = state.music_files.at(i); *p; ++p) {
                FUZZ_CHECK(*p != '\n');
                FUZZ_CHECK(*p != '\\');
            }
        }
        if (!state.playlist_intact) {
            // A list read with loss is never written back.
            FUZZ_CHECK(!rewrite_playlist());
            std::vector<uint8_t> now(size);
            FILE* f = fopen("list.m3u", "rb");
            FUZZ_CHECK(f && fread(now.data(), 1, size, f) == size && fgetc(f) == EOF);
            if (f) fclose(f);
            FUZZ_CHECK(size == 0 || memcmp(now.data(), data, size) == 0);
            return;
        }
        // Only the removal markers are left out of a rewrite.
        std::vector<std::string> files, infos;
        for (int i = 0; i < state.music_count; ++i) {
            if (strcmp(state.music_files.at(i), REMOVED_MARK) == 0) continue;
            files.push_back(state.music_files.at(i));
            infos.push_back(state.playlist_info.at(i));
        }
        FUZZ_CHECK(rewrite_playlist());
        state.playlist_from_memory = 1;
        load_playlist();
        FUZZ_CHECK(state.playlist_intact == 1);
        int count = static_cast<int>(files.size());
        FUZZ_CHECK(state.music_count == count);
        for (int i = 0; i < count && i < state.music_count; ++i) {
            FUZZ_CHECK(files[i] == state.music_files.at(i));
            FUZZ_CHECK(infos[i] == state.playlist_info.at(i));
        }
    });
}

// The memory file reader on a memory file holding the bytes, with the ok marker beside it.
// Whatever it read, written back and read again it gives the same settings: no line shifts.
inline void memory_file(const uint8_t* data, size_t size) {
    write_bytes(scratch_path("memory.vesp"), data, size);
    write_bytes(scratch_path("ok.vesp"), data, 0);
    struct Read {
        std::string dir, track, skin, list_dir, list_name;
        int shuffle, volume, loaded, setup, cpu, view;
    };
    auto read = [&]() {
        Read r{};
        inside(scratch_dir(), [&] {
            reset_player_state();
            copy_text(state.memory_path, scratch_path("memory.vesp").c_str());
            copy_text(state.marker_path, scratch_path("ok.vesp").c_str());
            // The reader may enter the directory it names; the scratch directory is entered again.
            read_memory_file();
        });
        FUZZ_CHECK(access(scratch_path("ok.vesp").c_str(), F_OK) != 0);
        FUZZ_CHECK(state.resume_pending == 1 && state.memory_skipped == 0);
        FUZZ_CHECK(terminated(state.resume_dir, sizeof state.resume_dir) &&
                   terminated(state.resume_track, sizeof state.resume_track) &&
                   terminated(state.loaded_skin_path, sizeof state.loaded_skin_path) &&
                   terminated(state.playlist_dir, sizeof state.playlist_dir) &&
                   terminated(state.playlist_name, sizeof state.playlist_name));
        FUZZ_CHECK(strlen(state.resume_dir) < SLOT_SIZE && strlen(state.resume_track) < SLOT_SIZE &&
                   strlen(state.loaded_skin_path) < SLOT_SIZE);
        FUZZ_CHECK(state.volume >= 0 && state.volume <= 255);
        FUZZ_CHECK(state.shuffle == 0 || state.shuffle == 1);
        FUZZ_CHECK(state.screen_setup >= 0 && state.screen_setup <= 3);
        FUZZ_CHECK(state.cpu_speed >= 0 && state.cpu_speed <= 5);
        FUZZ_CHECK(state.screen_view >= 0 && state.screen_view <= 2);
        FUZZ_CHECK(state.playlist_loaded == state.playlist_from_memory);
        r.dir = state.resume_dir;
        r.track = state.resume_track;
        r.skin = state.loaded_skin_path;
        r.loaded = state.playlist_loaded;
        if (r.loaded) {
            r.list_dir = state.playlist_dir;
            r.list_name = state.playlist_name;
        }
        r.shuffle = state.shuffle;
        r.volume = state.volume;
        r.setup = state.screen_setup;
        r.cpu = state.cpu_speed;
        r.view = state.screen_view;
        return r;
    };
    Read first = read();

    // Write back what was read, as the player does at its next track start.
    copy_text(state.cwd_buffer, first.dir.c_str());
    state.current_dir = state.cwd_buffer;
    state.track_path = state.resume_track;
    copy_text(state.default_skin_path, state.loaded_skin_path);
    write_memory_file();
    write_bytes(scratch_path("ok.vesp"), data, 0);
    Read again = read();
    FUZZ_CHECK(again.dir == first.dir && again.track == first.track && again.skin == first.skin);
    FUZZ_CHECK(again.loaded == first.loaded && again.list_dir == first.list_dir && again.list_name == first.list_name);
    FUZZ_CHECK(again.shuffle == first.shuffle && again.volume == first.volume && again.setup == first.setup &&
               again.cpu == first.cpu && again.view == first.view);
    reset_player_state();
}

// find_no_case against a plain search, on exactly sized copies: text, then key after the first
// zero byte (the whole input is the text when there is none).
inline void no_case(const uint8_t* data, size_t size) {
    const uint8_t* split = static_cast<const uint8_t*>(memchr(data, 0, size));
    size_t text_len = split ? static_cast<size_t>(split - data) : size;
    std::vector<char> text(data, data + text_len);
    text.push_back('\0');
    std::vector<char> key;
    if (split) key.assign(split + 1, data + size);
    key.push_back('\0');
    size_t key_len = strlen(key.data());
    key.resize(key_len + 1);

    auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    const char* expected = nullptr;
    for (size_t at = 0; !expected && at + key_len <= text_len; ++at) {
        size_t k = 0;
        while (k < key_len && fold(text[at + k]) == fold(key[k])) ++k;
        if (k == key_len) expected = text.data() + at;
    }
    FUZZ_CHECK(find_no_case(text.data(), key.data()) == expected);
}

// The sort key and the sort of a list of names (one a line, as long as a slot takes). Each
// playlist_info slot names the original place of its entry, so the moves can be followed.
inline void sort(const uint8_t* data, size_t size) {
    reset_player_state();
    std::vector<std::string> names;
    size_t at = 0;
    while (at < size && static_cast<int>(names.size()) < MUSIC_CAPACITY) {
        const uint8_t* end = static_cast<const uint8_t*>(memchr(data + at, '\n', size - at));
        size_t len = (end ? static_cast<size_t>(end - data) : size) - at;
        std::string name(reinterpret_cast<const char*>(data + at), len);
        name = name.substr(0, std::min(strlen(name.c_str()), static_cast<size_t>(SLOT_SIZE - 1)));
        // Exactly sized: a key that read past the terminator would be caught.
        std::vector<char> exact(name.begin(), name.end());
        exact.push_back('\0');
        int32_t key = sort_key(exact.data());
        FUZZ_CHECK(key == sort_key(name.c_str()));
        FUZZ_CHECK(key >= 0);
        int index = state.music_count;
        FUZZ_CHECK(state.music_files.append(state.music_count, name.c_str()));
        state.playlist_info.set(index, std::to_string(index).c_str());
        names.push_back(name);
        at += len + 1;
    }
    sort_music();
    FUZZ_CHECK(state.music_count == static_cast<int>(names.size()));
    int previous = -1;
    int32_t previous_key = INT32_MIN;
    std::vector<bool> seen(names.size());
    for (int i = 0; i < state.music_count; ++i) {
        int from = atoi(state.playlist_info.at(i));
        FUZZ_CHECK(from >= 0 && from < state.music_count && !seen[from]);
        seen[from] = true;
        FUZZ_CHECK(names[from] == state.music_files.at(i));
        int32_t key = sort_key(state.music_files.at(i));
        FUZZ_CHECK(key >= previous_key);
        // Equal keys go by name; names alike in every byte keep their order.
        if (key == previous_key) {
            int order = name_order(names[previous].c_str(), state.music_files.at(i));
            FUZZ_CHECK(order < 0 || (order == 0 && from > previous));
        }
        previous = from;
        previous_key = key;
    }
}

// A skin sheet from a file holding the bytes: the colour samples lie in its first row, and
// every sprite and the background copy onto the screen clipped to the sheet. Needs a screen.
inline void skin_colours(const uint8_t* data, size_t size) {
    std::string file = scratch_path("sheet.skin");
    write_bytes(file, data, size);
    if (state.skin) SDL_FreeSurface(state.skin);
    state.skin = nullptr;
    state.text_colour = state.list_colour = nullptr;
    if (load_skin(file.c_str())) {
        SDL_Surface* s = state.skin;
        FUZZ_CHECK(s != nullptr);
        FUZZ_CHECK(s->w == SHEET_W && s->h == SHEET_H);
        const uint8_t* row = static_cast<const uint8_t*>(s->pixels);
        const uint8_t* row_end = row + static_cast<size_t>(s->w) * s->format->BytesPerPixel;
        for (const uint8_t* sample : {state.text_colour, state.list_colour})
            FUZZ_CHECK(!sample || (sample >= row && sample + 3 <= row_end));
        derive_skin_colours();
        for (Rgb c : {text_colour_rgb(), list_colour_rgb()})
            FUZZ_CHECK(c.r >= 0 && c.r <= 255 && c.g >= 0 && c.g <= 255 && c.b >= 0 && c.b <= 255);
        for (int i = 0; i < SPRITE_TABLE_SIZE; ++i) draw_sprite(SPRITE_TABLE[i].rect, 0, 0);
        restore_region(0, 0, 320, 240);
        SDL_FreeSurface(state.skin);
        state.skin = nullptr;
        state.text_colour = state.list_colour = nullptr;
    }
    unlink(file.c_str());
}

// The tag readers on a file of arbitrary bytes: ID3v2, FLAC and Ogg Vorbis comments and the
// embedded picture. Texts come out terminated, valid UTF-8 and within their fields; a picture
// never exceeds its limit.
inline void tags(const uint8_t* data, size_t size) {
    const std::string path = scratch_path("tagged");
    write_bytes(path, data, size);
    if (state.genre_names.at(17)[0] == '\0') fill_genre_names();
    TagFields t;
    bool found = read_tags(path.c_str(), &t);
    for (const char* text : {t.title, t.artist, t.album, t.comment}) {
        FUZZ_CHECK(terminated(text, TAG_TEXT_SIZE));
        FUZZ_CHECK(is_utf8(text, strlen(text)));
        FUZZ_CHECK(found || text[0] == '\0');
    }
    FUZZ_CHECK(terminated(t.year, sizeof t.year));
    FUZZ_CHECK(t.genre >= -1 && t.genre <= 255);
    constexpr size_t limit = 4096;
    std::vector<uint8_t> picture;
    bool shown = read_embedded_picture(path.c_str(), &picture, limit);
    FUZZ_CHECK(picture.size() <= limit);
    FUZZ_CHECK(shown == !picture.empty());
    unlink(path.c_str());
}

// The picture decoders on the bytes after the first, behind a PNG, JPEG or BMP signature as that
// byte chooses, or as they are, so that the format gate sees every kind of content. A picture
// that comes out is small; a PNG has the width of its header (IHDR, the first chunk) reduced by
// a whole factor to at least the box, or its whole width when narrower than twice the box; a BMP
// has the width and height of its header.
inline void picture(const uint8_t* data, size_t size) {
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, jpeg[] = {0xFF, 0xD8, 0xFF}, bmp[] = {'B', 'M'};
    if (size == 0) return;
    enum { PNG, JPEG, BMP, AS_THEY_ARE };
    const int kind = data[0] % 4;
    std::vector<uint8_t> bytes;
    if (kind == PNG) bytes.assign(png, png + sizeof png);
    if (kind == JPEG) bytes.assign(jpeg, jpeg + sizeof jpeg);
    if (kind == BMP) bytes.assign(bmp, bmp + sizeof bmp);
    bytes.insert(bytes.end(), data + 1, data + size);
    constexpr int box = 150;
    SDL_Surface* s = decode_picture_bytes(bytes.data(), bytes.size(), box);
    if (!s) return;
    FUZZ_CHECK(s->w > 0 && s->h > 0);
    FUZZ_CHECK(static_cast<size_t>(s->w) * s->h * s->format->BytesPerPixel <= (32u << 20));
    FUZZ_CHECK(s->pitch >= s->w * s->format->BytesPerPixel);
    auto le32 = [&bytes](size_t at) {
        return static_cast<int32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    if (bytes[0] == png[0]) {
        const uint32_t width = static_cast<uint32_t>(bytes[16]) << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19];
        FUZZ_CHECK(static_cast<uint32_t>(s->w) == (width < 2 * box ? width : width / (width / box)));
    } else if (bytes[0] == bmp[0]) {
        FUZZ_CHECK(s->w == le32(18));
        FUZZ_CHECK(s->h == std::abs(le32(22)));
    }
    SDL_FreeSurface(s);
}

}  // namespace fuzz
