#include "playback/track_start.h"

#include <SDL/SDL_mixer.h>
#include <sys/types.h>

#include <bitset>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/files.h"
#include "core/lockup.h"
#include "core/state.h"
#include "playback/memory_file.h"
#include "playback/play_clock.h"
#include "playback/tag_panel.h"
#include "screen/skin.h"
#include "screen/song_info.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
constexpr size_t ID3V1_SIZE = 128;
constexpr size_t ID3V2_HEADER_SIZE = 10;
// The flags and the frame count after "Xing".
constexpr size_t XING_FIELDS_SIZE = 8;
// Most files show their first frame header within a few bytes of the audio start.
constexpr size_t SCAN_FIRST_READ = 4096;
// One unsuccessful step reads at most four bytes (X, i, 0xFF, h), the last round six.
constexpr size_t SCAN_WINDOW = 4 * static_cast<size_t>(SCAN_STEP_LIMIT) + 16;

const int MPEG1_LAYER3_KBPS[16] = {128, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 128};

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

uint32_t big_endian_32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// The fields of an MPEG audio frame header that the track start uses.
struct MpegHeader {
    int version;      // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    bool layer3;
    int rate;
    bool mono;
    bool crc;
    int frame_bytes;  // Layer III with a bit rate in the table, else 0
};

bool decode_mpeg_header(const uint8_t* h, MpegHeader* out) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
    int version = (h[1] >> 3) & 3;
    int layer = (h[1] >> 1) & 3;
    int bitrate_index = h[2] >> 4;
    int rate_index = (h[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrate_index == 15 || rate_index == 3) return false;
    const int base[3] = {44100, 48000, 32000};
    const int lsf_layer3_kbps[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    out->version = version;
    out->layer3 = layer == 1;
    out->rate = base[rate_index] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    out->mono = (h[3] >> 6) == 3;
    out->crc = (h[1] & 1) == 0;
    out->frame_bytes = 0;
    if (out->layer3 && bitrate_index > 0) {
        int kbps = version == 3 ? MPEG1_LAYER3_KBPS[bitrate_index] : lsf_layer3_kbps[bitrate_index];
        int padding = (h[2] >> 1) & 1;
        out->frame_bytes = (version == 3 ? 144000 : 72000) * kbps / out->rate + padding;
    }
    return true;
}

// Sample rate and samples per frame of a Layer III frame header whose side information ends
// exactly at `info_end` bytes from the header, where a Xing header sits.
bool layer3_header_before(const uint8_t* h, size_t info_end, int* rate, int* samples) {
    MpegHeader m;
    if (!decode_mpeg_header(h, &m) || !m.layer3) return false;
    size_t side_info = m.version == 3 ? (m.mono ? 17 : 32) : (m.mono ? 9 : 17);
    if (4 + (m.crc ? 2 : 0) + side_info != info_end) return false;
    *rate = m.rate;
    *samples = m.version == 3 ? 1152 : 576;
    return true;
}

bool same_text_no_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Whether SDL_mixer hands the file to its MP3 decoder: by the name's extension, or by the
// first bytes when the extension names no other type.
bool decoded_as_mp3(const char* path, const uint8_t* head, size_t n) {
    const char* dot = strrchr(path, '.');
    const char* ext = dot ? dot + 1 : "";
    for (const char* mp3 : {"mp3", "mpg", "mpeg", "mad"})
        if (same_text_no_case(ext, mp3)) return true;
    for (const char* other : {"wav", "mid", "midi", "kar", "ogg", "flac"})
        if (same_text_no_case(ext, other)) return false;
    return (n >= 3 && memcmp(head, "ID3", 3) == 0) || (n >= 2 && head[0] == 0xFF && (head[1] & 0xF0) == 0xF0);
}

// Frame count after "Xing" at `at`, and the rate of the frame header in front of it.
void read_xing_header(const uint8_t* data, size_t len, size_t at, FrameScan* scan) {
    size_t fields = at + 4;
    if (fields + XING_FIELDS_SIZE <= len && (big_endian_32(data + fields) & 1u)) {
        scan->xing_frames = static_cast<long>(big_endian_32(data + fields + 4));
    }
    // The longest Layer III side information with a checksum is 4 + 2 + 32 bytes.
    for (size_t back = 13; back <= 38 && back <= at; ++back) {
        if (layer3_header_before(data + at - back, back, &scan->sample_rate, &scan->samples_per_frame)) return;
    }
}

// The file as the track start needs it: size, the scan of its audio, its last bytes.
struct TrackFile {
    off_t size = 0;
    FrameScan scan;
    uint8_t tail[ID3V1_SIZE] = {};
    size_t tail_len = 0;
    bool overruns_decoder = false;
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

    uint8_t head[ID3V2_HEADER_SIZE];
    size_t head_len = read_at(f, 0, head, sizeof head);
    off_t audio = id3v2_size(head, head_len);
    if (audio > size) audio = size;
    size_t available = static_cast<size_t>(size - audio);
    std::vector<uint8_t> buf(available < SCAN_FIRST_READ ? available : SCAN_FIRST_READ);
    size_t got = read_at(f, audio, buf.data(), buf.size());
    int rate = mpeg_stream_rate(buf.data(), got);
    out->overruns_decoder = (rate == 8000 || rate == 11025) && decoded_as_mp3(path, head, head_len);
    out->scan = scan_frame_header(buf.data(), got);
    // The first read ran out before the scan ended, or before the frame count that follows a
    // "Xing" marker: read the whole window and scan again.
    size_t needed = out->scan.bytes_read + (out->scan.xing ? XING_FIELDS_SIZE : 0);
    if (needed > got && got == buf.size() && available > got) {
        buf.resize(available < SCAN_WINDOW ? available : SCAN_WINDOW);
        got = read_at(f, audio, buf.data(), buf.size());
        out->scan = scan_frame_header(buf.data(), got);
    }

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
        int current = entry_index(state.track_path);
        if (current >= 0) mark(current);
    }
    void mark(int i) {
        if (!tried.test(i)) {
            tried.set(i);
            --left;
        }
    }
    // Index of the music_files entry that `path` points at, else of the first entry with its
    // text (the remembered track points outside the list), or -1.
    static int entry_index(const char* path) {
        for (int i = 0; i < state.music_count; ++i)
            if (path == state.music_files.at(i)) return i;
        for (int i = 0; i < state.music_count; ++i)
            if (strcmp(path, state.music_files.at(i)) == 0) return i;
        return -1;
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

// The bit-rate field, the indicators and the track length from the scan.
void show_scan(const TrackFile& file, bool ogg) {
    Rgb c = text_colour_rgb();
    const FrameScan& scan = file.scan;
    int kbps = 0;
    state.bitrate_code = 0;
    if (scan.header_found) {
        restore_region(0, 6, 200, 10);
        state.bitrate_code = scan.bitrate_code;
        kbps = bitrate_kbps_for(scan.bitrate_code);
        reopen_font(10);
        draw_text_current(state.screen, bitrate_text(scan.bitrate_code), 6, 209, c.r, c.g, c.b);
    } else if (scan.xing) {
        draw_text_current(state.screen, "VBR", 6, 209, c.r, c.g, c.b);
    } else if (scan.step_limit) {
        draw_text_current(state.screen, " ? ", 6, 209, c.r, c.g, c.b);
    }

    if (state.shuffle == 1) {
        draw_sprite(sprite::shuffle_lamp, 65, 221);
    } else {
        restore_region(0, 221, 81, 19);
    }
    if (state.repeat_track == 1) draw_sprite(sprite::repeat_lamp, 172, 214);
    draw_text_current(state.screen, "44", 48, 209, c.r, c.g, c.b);

    state.file_size = file.size;
    if (!ogg) {
        int bytes_per_ms = kbps / 8;
        if (bytes_per_ms > 0) {
            state.track_length = static_cast<int>((file.size / 1000) / bytes_per_ms);
        } else if (scan.xing) {
            state.track_length = xing_length_seconds(scan);
        }
    }
    state.progress = 0;
}

// Title, artist and album in the bottom panel, from the ID3v1 tag, else from another tag the
// file carries, or, without one, the path.
void show_tags(const TrackFile& file, bool ogg) {
    Id3v1 tag;
    if (!ogg && parse_id3v1(file.tail, file.tail_len, &tag)) {
        show_id3v1(tag);
        return;
    }
    if (show_other_tags(state.track_path)) return;
    Rgb c = text_colour_rgb();
    reopen_font(18);
    draw_text_current(state.screen, state.track_path, 88, 191, c.r, c.g, c.b);
    copy_text_cut(state.tag_title, sizeof state.tag_title, state.track_path);
    copy_text(state.tag_artist, " ");
    copy_text(state.tag_album, " ");
    state.tag_year[0] = '\0';
    state.tag_comment[0] = '\0';
    state.tag_genre = -1;
}
}  // namespace

long id3v2_size(const uint8_t* data, size_t len) {
    if (len < ID3V2_HEADER_SIZE || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
    long size = 0;
    for (int i = 6; i < 10; ++i) {
        if (data[i] & 0x80) return 0;
        size = (size << 7) | data[i];
    }
    bool footer = (data[5] & 0x10) != 0;
    return size + static_cast<long>(ID3V2_HEADER_SIZE) * (footer ? 2 : 1);
}

FrameScan scan_frame_header(const uint8_t* data, size_t len) {
    FrameScan scan;
    size_t pos = 0;
    auto next = [&]() -> int { return pos < len ? data[pos++] : (++pos, 0xFF); };
    for (int steps = 0;;) {
        int c = next();
        bool fourth = false;  // c is the byte after X, i, n: the scan ends with it
        if (c == 'X') {
            c = next();
            if (c == 'i') {
                c = next();
                if (c == 'n') {
                    c = next();
                    if (c == 'g') {
                        scan.xing = true;
                        read_xing_header(data, len, pos - 4, &scan);
                        break;
                    }
                    if (c != 0xFF) break;
                    fourth = true;
                }
            }
        }
        if (c == 0xFF) {
            int h = next();
            if ((h >> 4) == 0xF) {
                scan.header_found = true;
                scan.bitrate_code = next() >> 4;
                break;
            }
        }
        if (fourth) break;
        if (++steps >= SCAN_STEP_LIMIT) {
            scan.step_limit = true;
            break;
        }
    }
    scan.bytes_read = pos;
    return scan;
}

int mpeg_stream_rate(const uint8_t* data, size_t len) {
    MpegHeader m, next;
    for (size_t p = 0; p + 4 <= len; ++p) {
        if (!decode_mpeg_header(data + p, &m)) continue;
        size_t after = p + static_cast<size_t>(m.frame_bytes);
        // A header is taken when the next frame starts where its length says, or when that
        // cannot be checked (free bit rate, or the data ends first).
        if (m.frame_bytes == 0 || after + 4 > len) return m.rate;
        if (decode_mpeg_header(data + after, &next) && next.version == m.version && next.rate == m.rate) return m.rate;
    }
    return 0;
}

int xing_length_seconds(const FrameScan& scan) {
    if (!scan.xing || scan.xing_frames <= 0 || scan.sample_rate <= 0) return 0;
    return static_cast<int>(static_cast<long long>(scan.xing_frames) * scan.samples_per_frame / scan.sample_rate);
}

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

int bitrate_kbps_for(int code) { return MPEG1_LAYER3_KBPS[code & 15]; }

void fill_genre_names() {
    for (int i = 0; i < GENRE_COUNT; ++i) state.genre_names.set(i, GENRES[i]);
    state.genre_names.set(CULT_AGAIN_SLOT, "Cult");
}

bool is_playing_track(const char* entry) {
    char path[sizeof state.playing_path];
    return *state.playing_path && absolute_path(entry, path, sizeof path) && strcmp(path, state.playing_path) == 0;
}

bool start_track() {
    Mix_FreeMusic(state.music);
    state.music = nullptr;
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
        if (file.overruns_decoder) {
            if (!pick_next_entry(attempts)) return nothing_to_play();
            continue;
        }
        bool ogg = strstr(state.track_path, ".ogg") != nullptr;
        show_scan(file, ogg);
        show_tags(file, ogg);
        draw_path_line();
        restore_region(316, 188, 4, 52);

        state.music = Mix_LoadMUS(state.track_path);
        if (state.music) break;
        // The panel shows the next entry instead, not over this one.
        restore_region(0, 185, 320, 55);
        if (!pick_next_entry(attempts)) return nothing_to_play();
    }

    Mix_PlayMusic(state.music, 1);
    enter_playing();
    if (!absolute_path(state.track_path, state.playing_path, sizeof state.playing_path)) state.playing_path[0] = '\0';
    draw_time_digits();
    if (state.screen_mode == MODE_LOCKED) draw_lock_banner();
    // After a track that ended at once this one may too: the card is written only once it plays.
    if (state.quick_ends > 0) {
        state.memory_write_pending = 1;
    } else {
        write_memory_file();
    }
    return true;
}
