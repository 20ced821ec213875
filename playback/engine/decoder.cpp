#include "playback/engine/decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {
using Opener = Decoder* (*)(const char*);

struct Extension {
    const char* name;
    Opener open;
};

const Extension EXTENSIONS[] = {
    {"mp3", open_mp3},      {"mp2", open_mp3},      {"mpga", open_mp3},     {"ogg", open_vorbis},
    {"oga", open_vorbis},   {"wav", open_sndfile},  {"flac", open_sndfile}, {"aif", open_sndfile},
    {"aiff", open_sndfile}, {"mod", open_module},   {"xm", open_module},    {"s3m", open_module},
    {"it", open_module},    {"mtm", open_module},   {"669", open_module},   {"med", open_module},
    {"stm", open_module},   {"far", open_module},   {"ult", open_module},   {"okt", open_module},
};

bool same_no_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

Opener opener_by_extension(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* dot = strrchr(slash ? slash : path, '.');
    if (!dot) return nullptr;
    for (const Extension& e : EXTENSIONS)
        if (same_no_case(dot + 1, e.name)) return e.open;
    return nullptr;
}
}  // namespace

bool playable_format(int rate, int channels) {
    return rate >= 1000 && rate <= 384000 && channels >= 1 && channels <= DECODER_MAX_CHANNELS;
}

long long file_bytes(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

long long after_id3v2_tags(FILE* f, long long size) {
    constexpr int HEADER = 10;
    long long at = 0;
    unsigned char h[HEADER];
    while (at < size && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 && fread(h, 1, HEADER, f) == HEADER &&
           memcmp(h, "ID3", 3) == 0) {
        long long tag = 0;
        for (int i = 6; i < 10; ++i) tag = (tag << 7) | (h[i] & 0x7F);
        at += HEADER * ((h[5] & 0x10) ? 2 : 1) + tag;
    }
    return at;
}

int average_kbps(long long bytes, long long length_ms) {
    if (length_ms <= 0 || bytes <= 0) return 0;
    return static_cast<int>(std::min<long long>(bytes / length_ms * 8 + bytes % length_ms * 8 / length_ms, INT_MAX));
}

long long length_ms_of(long long frames, int rate) {
    if (frames <= 0 || rate <= 0 || frames / rate >= INT_MAX) return 0;
    return frames / rate * 1000 + frames % rate * 1000 / rate;
}

long long length_ms_of_seconds(double seconds) {
    return seconds > 0 && seconds < INT_MAX ? static_cast<long long>(seconds * 1000.0) : 0;
}

Decoder* open_decoder(const char* path) {
    if (Opener named = opener_by_extension(path)) return named(path);
    for (Opener open : {open_sndfile, open_vorbis, open_module, open_mp3})
        if (Decoder* d = open(path)) return d;
    return nullptr;
}
