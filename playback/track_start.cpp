#include "playback/track_start.h"

#include <sys/types.h>

#include <bitset>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/lockup.h"
#include "core/state.h"
#include "library/pictures.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/next_track.h"
#include "playback/play_clock.h"
#include "playback/position_file.h"
#include "playback/replay_gain.h"
#include "playback/tag_panel.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
constexpr size_t ID3V1_SIZE = 128;

const char* const GENRES[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal",
    "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip",
    "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk",
    "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
};
constexpr int GENRE_COUNT = sizeof GENRES / sizeof GENRES[0];
static_assert(GENRE_COUNT == 80, "the ID3v1 list has 80 names");
constexpr int CULT_AGAIN_SLOT = 80;

// The file as the track start needs it: its size and its last bytes.
struct TrackFile {
    off_t size = 0;
    uint8_t tail[ID3V1_SIZE] = {};
    size_t tail_len = 0;
};

size_t read_at(FILE* f, off_t offset, uint8_t* buf, size_t n) {
    if (fseeko(f, offset, SEEK_SET) != 0) return 0;
    return fread(buf, 1, n, f);
}

bool read_track_file(const char* path, TrackFile* out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    off_t size = 0;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    if (size < 0) size = 0;
    out->size = size;

    // A file shorter than the tag block is read from its start.
    off_t tail_at = size >= static_cast<off_t>(ID3V1_SIZE) ? size - static_cast<off_t>(ID3V1_SIZE) : 0;
    out->tail_len = read_at(f, tail_at, out->tail, sizeof out->tail);
    fclose(f);
    return true;
}

void set_entry(int index) {
    state.file_cursor = index;
    state.track_path = state.music_files.at(index);
}

// Entries already tried by this start, deleted markers included: each is tried once.
struct Attempts {
    std::bitset<MUSIC_CAPACITY> tried;
    int left = 0;

    void begin() {
        tried.reset();
        left = 0;
        for (int i = 0; i < state.music_count; ++i) {
            if (is_removed_entry(state.music_files.at(i))) {
                tried.set(i);
            } else {
                ++left;
            }
        }
        int current = list_index_of(state.track_path);
        if (current >= 0) mark(current);
    }
    void mark(int i) {
        if (!tried.test(i)) {
            tried.set(i);
            --left;
        }
    }
    // From `from`, the first untried entry in the direction `step` (wrapping), or -1.
    int untried_from(int from, int step) const {
        if (left <= 0) return -1;
        int n = state.music_count;
        for (int k = 0, i = from; k < n; ++k, i = (i + step + n) % n)
            if (!tried.test(i)) return i;
        return -1;
    }
};

// The entry could not be used: another, drawn at random.
bool pick_random_entry(Attempts& attempts) {
    if (attempts.left <= 0) return false;
    int i = attempts.untried_from(rand() % state.music_count, -1);
    if (i < 0) return false;
    attempts.mark(i);
    srand(state.loop_count);
    set_entry(i);
    return true;
}

// The file could not be loaded: the next entry in list order.
bool pick_next_entry(Attempts& attempts) {
    if (attempts.left <= 0) return false;
    int from = state.file_cursor + 1 < state.music_count ? state.file_cursor + 1 : 0;
    int i = attempts.untried_from(from, 1);
    if (i < 0) return false;
    attempts.mark(i);
    set_entry(i);
    return true;
}

// Skips entries reading "Deleted" or "Deleted from playlist"; false when every entry is one.
bool skip_removed_entries() {
    for (int steps = 0; is_removed_entry(state.track_path); ++steps) {
        if (steps >= state.music_count) return false;
        set_entry(state.file_cursor + 1 < state.music_count ? state.file_cursor + 1 : 0);
    }
    return true;
}

// No entry could be played: X cannot pause silence and the clock waits for the next start.
bool nothing_to_play() {
    state.playing_path[0] = '\0';
    enter_nothing_plays();
    return false;
}

// The bit-rate field, the indicators, the sample rate and the track length, as the decoder
// tells them.
void show_facts(const TrackFile& file, const MusicInfo& info) {
    Rgb c = text_colour_rgb();
    restore_region(0, 6, 200, 10);
    bitrate_label_for(info, state.bitrate_label);
    reopen_font(10);
    draw_text_current(state.screen, state.bitrate_label, 6, 209, c.r, c.g, c.b);

    if (state.shuffle == 1) {
        draw_sprite(sprite::shuffle_lamp, 65, 221);
    } else {
        restore_region(0, 221, 81, 19);
    }
    if (state.repeat_track == 1) draw_sprite(sprite::repeat_lamp, 172, 214);
    state.sample_rate = info.sample_rate;
    draw_number(state.screen, state.sample_rate / 1000, 48, 209, c.r, c.g, c.b);

    state.file_size = file.size;
    state.track_length = static_cast<int>(info.length_ms / 1000);
    state.progress = 0;
}

// Title, artist and album in the bottom panel, from the tags the file carries, or, without
// any, its name (a playlist's entry is a path).
void show_tags(const TrackFile& file, bool ogg) {
    Id3v1 tag;
    const bool v1 = !ogg && parse_id3v1(file.tail, file.tail_len, &tag);
    if (show_track_tags(state.track_path, v1 ? &tag : nullptr)) return;
    copy_text_cut(state.tag_title, sizeof state.tag_title, file_name_of(state.track_path));
    copy_text(state.tag_artist, " ");
    copy_text(state.tag_album, " ");
    state.tag_year[0] = '\0';
    state.tag_comment[0] = '\0';
    state.tag_genre = -1;
    state.tag_genre_name[0] = '\0';
    draw_tag_texts();
}

// The panel for the track now loaded: its facts, its tags and the path line.
void show_track(const TrackFile& file) {
    bool ogg = strstr(state.track_path, ".ogg") != nullptr;
    show_facts(file, music_info(state.music));
    show_tags(file, ogg);
    draw_path_line();
    restore_region(316, 188, 4, 52);
}

// What follows every start once the track sounds.
void finish_start() {
    // The last track's cover is let go now, whatever the view; the picture views choose again.
    forget_picture();
    enter_playing();
    if (!absolute_path(state.track_path, state.playing_path, sizeof state.playing_path)) state.playing_path[0] = '\0';
    draw_time_digits();
    if (state.screen_mode == MODE_LOCKED) draw_lock_banner();
    write_memory_file_once_sounded();
}
}  // namespace

bool parse_id3v1(const uint8_t* data, size_t len, Id3v1* tag) {
    uint8_t block[ID3V1_SIZE] = {};
    if (len >= ID3V1_SIZE) {
        memcpy(block, data + len - ID3V1_SIZE, ID3V1_SIZE);
    } else if (len > 0) {
        memcpy(block, data, len);
    }
    if (memcmp(block, "TAG", 3) != 0) return false;
    auto field = [&](char* dst, size_t offset, size_t n) {
        memcpy(dst, block + offset, n);
        dst[n] = '\0';
    };
    field(tag->title, 3, 30);
    field(tag->artist, 33, 30);
    field(tag->album, 63, 30);
    field(tag->year, 93, 4);
    field(tag->comment, 97, 30);
    tag->genre = block[127];
    // The last character that is not a space ends the artist, unless it is the 30th or
    // the first: a name padded with NULs, or a single letter, is kept as it is.
    for (int p = 29; p >= 1; --p) {
        if (tag->artist[p] != ' ') {
            if (p + 1 <= 29) tag->artist[p + 1] = '\0';
            break;
        }
    }
    return true;
}

void bitrate_label_for(const MusicInfo& info, char (&label)[8]) {
    if (info.vbr) {
        copy_text(label, "VBR");
    } else if (info.bitrate_kbps > 0 && info.bitrate_kbps < 100000) {
        snprintf(label, sizeof label, "%d", info.bitrate_kbps);
    } else {
        copy_text(label, " ? ");
    }
}

void fill_genre_names() {
    for (int i = 0; i < GENRE_COUNT; ++i) state.genre_names.set(i, GENRES[i]);
    state.genre_names.set(CULT_AGAIN_SLOT, "Cult");
}

int list_index_of(const char* path) {
    for (int i = 0; i < state.music_count; ++i)
        if (path == state.music_files.at(i)) return i;
    for (int i = 0; i < state.music_count; ++i)
        if (strcmp(path, state.music_files.at(i)) == 0) return i;
    return -1;
}

bool is_playing_track(const char* entry) {
    char path[sizeof state.playing_path];
    return *state.playing_path && absolute_path(entry, path, sizeof path) && strcmp(path, state.playing_path) == 0;
}

bool start_track() {
    // A new start makes its own plan for what follows.
    drop_next_track();
    music_free(state.music);
    state.music = nullptr;
    // Nothing plays now: an end told before this start is not this track's.
    state.music_finished = 0;
    state.position = 0;
    state.track_length = 0;
    if (!skip_removed_entries()) return nothing_to_play();

    if (state.skip_reseed == 1) {
        state.skip_reseed = 0;
    } else {
        srand(state.loop_count);
    }
    restore_region(0, 185, 320, 55);

    Attempts attempts;
    attempts.begin();
    for (;;) {
        ++state.loop_count;
        if (!is_regular_file(state.track_path)) {
            state.loop_count += 10;
            if (!pick_random_entry(attempts)) return nothing_to_play();
            continue;
        }
        srand(state.loop_count);
        TrackFile file;
        if (!read_track_file(state.track_path, &file)) {
            if (!pick_random_entry(attempts)) return nothing_to_play();
            continue;
        }
        // The decoder opens the file before anything is drawn: the panel shows its facts.
        state.music = music_load(state.track_path);
        if (!state.music) {
            if (!pick_next_entry(attempts)) return nothing_to_play();
            continue;
        }
        music_set_gain(state.music, replay_gain_for(state.track_path));
        show_track(file);
        break;
    }
    // The remembered track at start goes on from its remembered second: the sound, the clock
    // and the bar from there at once.
    int from = remembered_second();
    if (from > 0 && music_play_from(state.music, from) == 0) {
        show_position(from);
    } else {
        music_play(state.music);
    }
    finish_start();
    return true;
}

bool start_joined_track() {
    state.position = 0;
    state.track_length = 0;
    if (state.skip_reseed == 1) {
        state.skip_reseed = 0;
    } else {
        srand(state.loop_count);
    }
    restore_region(0, 185, 320, 55);
    ++state.loop_count;
    srand(state.loop_count);
    // The file may be gone since it was opened: the panel then shows what the decoder tells.
    TrackFile file;
    read_track_file(state.track_path, &file);
    show_track(file);
    finish_start();
    return true;
}
