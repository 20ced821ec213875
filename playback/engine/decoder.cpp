/*
 * Picks the decoder for a music file and holds the checks and arithmetic that decoders share.
 * open_decoder first looks up the name's extension in a table of opener functions, and that
 * opener's answer is final. Without a known extension it tries the openers one by one, and turns
 * to MPEG audio last, after starts_like_mpeg_audio has looked for an ID3v2 tag or a run of
 * matching frame headers. The helpers for lengths and bit rates return 0 for values they cannot
 * use.
 */
#include "playback/engine/decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "playback/engine/mp3_headers.h"

namespace {
using Opener = Decoder* (*)(const char*);

struct Extension {
    const char* name;
    Opener open;
};

// Without VESPERON_OPUS the name "opus" is not in the table, so such a file goes through the trial
// of openers in open_decoder instead.
const Extension EXTENSIONS[] = {
    {"mp3", open_mp3},      {"mp2", open_mp3},      {"mpga", open_mp3},     {"ogg", open_vorbis},
    {"oga", open_vorbis},   {"wav", open_sndfile},  {"flac", open_sndfile}, {"aif", open_sndfile},
    {"aiff", open_sndfile}, {"mod", open_module},   {"xm", open_module},    {"s3m", open_module},
    {"it", open_module},    {"mtm", open_module},   {"669", open_module},   {"med", open_module},
    {"stm", open_module},   {"far", open_module},   {"ult", open_module},   {"okt", open_module},
#if VESPERON_OPUS
    {"opus", open_opus},
#endif
    {"m4a", open_mp4},
    {"m4b", open_mp4},
    {"mp4", open_mp4},
    {"aac", open_adts},
};

bool same_no_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

Opener opener_by_extension(const char* path) {
    const char* slash = strrchr(path, '/');
    // Searching from the last slash keeps a dot in a directory name from counting: "/a.mp3/song"
    // has no extension.
    const char* dot = strrchr(slash ? slash : path, '.');
    if (!dot) return nullptr;
    for (const Extension& e : EXTENSIONS)
        if (same_no_case(dot + 1, e.name)) return e.open;
    return nullptr;
}

// Bytes of the file's start looked at, and the offset by which the first frame must begin.
constexpr size_t MPEG_LOOK_AHEAD = 16 * 1024;
// A run that starts at the last offset allowed, 4095, still has 12289 bytes of the buffer for its
// later headers.
constexpr size_t MPEG_FIRST_FRAME_WITHIN = 4096;
// Consecutive frames that make a run.
constexpr int MPEG_RUN = 3;

// MPEG_RUN frame headers of one version, layer and rate, each where the one before ends.
bool frame_run_at(const uint8_t* bytes, size_t n, size_t at) {
    // With a first frame of 417 bytes at offset 0, the second header must stand at 417. The third
    // frame's header must lie within the buffer, its body need not. Bit rates may differ, as they
    // do in variable-rate files.
    MpegFrameHeader first;
    if (!parse_mpeg_header(bytes + at, &first)) return false;
    size_t next = at + static_cast<size_t>(first.bytes);
    for (int k = 1; k < MPEG_RUN; ++k) {
        MpegFrameHeader h;
        if (next + 4 > n || !parse_mpeg_header(bytes + next, &h)) return false;
        if (h.version != first.version || h.layer != first.layer || h.sample_rate != first.sample_rate) return false;
        next += static_cast<size_t>(h.bytes);
    }
    return true;
}
}  // namespace

bool playable_format(int rate, int channels) {
    return rate >= 1000 && rate <= 384000 && channels >= 1 && channels <= DECODER_MAX_CHANNELS;
}

long long file_bytes(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

long long after_id3v2_tags(FILE* f, long long size, bool footers) {
    constexpr int HEADER = 10;
    long long at = 0;
    unsigned char h[HEADER];
    while (at < size && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && fread(h, 1, HEADER, f) == HEADER &&
           memcmp(h, "ID3", 3) == 0) {
        long long tag = 0;
        // The size is four bytes of seven bits each: 00 00 02 01 is 2 * 128 + 1 = 257. With the
        // ten-byte header the tag ends 267 bytes on, or 277 with a footer. Each round moves at
        // least ten bytes, so the loop ends; the result may lie beyond size when a tag is damaged.
        for (int i = 6; i < 10; ++i) tag = (tag << 7) | (h[i] & 0x7F);
        at += HEADER * (footers && (h[5] & 0x10) ? 2 : 1) + tag;
    }
    return at;
}

int average_kbps(long long bytes, long long length_ms) {
    if (length_ms <= 0 || bytes <= 0) return 0;
    // Bits per millisecond are kbps. Dividing before multiplying keeps large counts from
    // overflowing: 1000 bytes over 300 ms give 3 * 8 + 100 * 8 / 300 = 26.
    return static_cast<int>(std::min<long long>(bytes / length_ms * 8 + bytes % length_ms * 8 / length_ms, INT_MAX));
}

long long length_ms_of(long long frames, int rate) {
    if (frames <= 0 || rate <= 0 || frames / rate >= INT_MAX) return 0;
    // Whole seconds and the remainder are converted apart, so frames is never multiplied by 1000:
    // 66150 frames at 44100 give 1000 + 500 ms.
    return frames / rate * 1000 + frames % rate * 1000 / rate;
}

long long length_ms_of_seconds(double seconds) {
    // A NaN fails the comparisons and also gives 0.
    return seconds > 0 && seconds < INT_MAX ? static_cast<long long>(seconds * 1000.0) : 0;
}

bool starts_like_mpeg_audio(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t head[MPEG_LOOK_AHEAD];
    size_t n = fread(head, 1, sizeof head, f);
    fclose(f);
    if (n >= 3 && memcmp(head, "ID3", 3) == 0) return true;
    // Frames need not start at the first byte (some rippers leave a few bytes of junk), but
    // the run must stand early in the file.
    for (size_t at = 0; at + 4 <= n && at < MPEG_FIRST_FRAME_WITHIN; ++at)
        if (frame_run_at(head, n, at)) return true;
    return false;
}

bool starts_like_ogg(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    long long size = file_bytes(path);
    bool ogg = false;
    // Readers disagree on whether a footer counts in the tag's size, so both ends are tried and
    // either may match.
    for (bool footers : {true, false}) {
        char magic[4] = {};
        long long at = after_id3v2_tags(f, size, footers);
        ogg = ogg || (fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && fread(magic, 1, 4, f) == 4 &&
                      memcmp(magic, "OggS", 4) == 0);
    }
    fclose(f);
    return ogg;
}

Decoder* open_decoder(const char* path) {
    if (Opener named = opener_by_extension(path)) return named(path);
    static const Opener with_headers[] = {open_sndfile, open_vorbis,
#if VESPERON_OPUS
                                          open_opus,
#endif
                                          open_module};
    for (Opener open : with_headers)
        if (Decoder* d = open(path)) return d;
    return starts_like_mpeg_audio(path) ? open_mp3(path) : nullptr;
}
