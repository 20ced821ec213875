#include "library/tags.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "core/files.h"
#include "core/state.h"
#include "core/utf8.h"
#include "library/tag_formats.h"

namespace {
// Genre numbers the table names: the ID3v1 list and its second "Cult".
constexpr int NAMED_GENRES = 81;

bool same_no_case(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
        if (x != y) return false;
    }
    return *a == *b;
}

// A genre number of at most three digits, ending the text (or a ')' when `closed`).
int genre_number(const char* s, bool closed) {
    int n = 0, digits = 0;
    for (; *s >= '0' && *s <= '9' && digits < 4; ++s, ++digits) n = n * 10 + (*s - '0');
    if (digits == 0 || digits > 3 || n > 255) return -1;
    if (closed ? *s != ')' : *s != '\0') return -1;
    return n;
}

// Gains beyond this many hundredths of a dB are a damaged tag, not a track.
constexpr long long GAIN_LIMIT = 6400;
// A peak above 100 times full scale, likewise.
constexpr long long PEAK_LIMIT = 100 * 65536;
// R128 gains aim at -23 LUFS, ReplayGain at -18: an Opus file plays as loud as the others.
constexpr long long R128_TO_REPLAY_GAIN = 500;

// A decimal number ("-7.25 dB", "+3", "0.98765") times `scale`, rounded; the text after the
// number is let be. Parsed by hand, as the C library's parsing follows the locale's decimal sign.
bool parse_scaled(const char* s, long long scale, long long* out) {
    while (*s == ' ') ++s;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    constexpr long long ONE = 1000000;  // six decimals are kept
    long long whole = 0, fraction = 0, unit = ONE;
    bool digits = false;
    for (; *s >= '0' && *s <= '9'; ++s, digits = true)
        if ((whole = whole * 10 + (*s - '0')) > 1000000) return false;
    if (*s == '.' || *s == ',')
        for (++s; *s >= '0' && *s <= '9'; ++s, digits = true)
            if (unit > 1) fraction += (*s - '0') * (unit /= 10);
    if (!digits) return false;
    long long v = ((whole * ONE + fraction) * scale + ONE / 2) / ONE;
    *out = negative ? -v : v;
    return true;
}

class OpenFile {
public:
    explicit OpenFile(const char* path) {
        // Only regular files: a FIFO with a music name would block.
        fd = is_regular_file(path) ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    }
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd;
};
}  // namespace

void latin1_to_utf8(char* dst, size_t cap, const uint8_t* text, size_t n) {
    size_t len = 0;
    dst[0] = '\0';
    for (size_t i = 0; i < n && text[i]; ++i)
        if (!append_utf8(dst, cap, &len, text[i])) return;
}

void copy_tag_text(char* dst, size_t cap, const uint8_t* text, size_t n) {
    const char* s = reinterpret_cast<const char*>(text);
    size_t len = 0;
    while (len < n && text[len]) ++len;
    if (!is_utf8(s, len)) {
        latin1_to_utf8(dst, cap, text, len);
        return;
    }
    size_t cut = cut_length(s, len, cap - 1);
    // An empty value may come without any bytes behind it.
    if (cut > 0) memcpy(dst, s, cut);
    dst[cut] = '\0';
}

void FieldSink::text(char* field, const char* value) {
    if (field[0] || !value[0]) return;
    copy_text_cut(field, TAG_TEXT_SIZE, value);
    any = true;
}

void FieldSink::year(const char* value) {
    if (out->year[0] || !value[0]) return;
    copy_text_cut(out->year, sizeof out->year, value);
    any = true;
}

void FieldSink::genre(const char* value) {
    if (out->has_genre() || !value[0]) return;
    out->genre = genre_index(value);
    if (out->genre < 0) copy_text_cut(out->genre_name, TAG_TEXT_SIZE, value);
    any = true;
}

void FieldSink::gain(bool album, long long hundredths) {
    ReplayGain& g = out->replay_gain;
    bool& has = album ? g.has_album : g.has_track;
    if (has || hundredths < -GAIN_LIMIT || hundredths > GAIN_LIMIT) return;
    (album ? g.album_gain : g.track_gain) = static_cast<int>(hundredths);
    has = true;
}

void FieldSink::replay_gain(const char* key, const char* value) {
    ReplayGain& g = out->replay_gain;
    long long v;
    if (same_no_case(key, "REPLAYGAIN_TRACK_GAIN") || same_no_case(key, "REPLAYGAIN_ALBUM_GAIN")) {
        if (parse_scaled(value, 100, &v)) gain(key[11] == 'A' || key[11] == 'a', v);
    } else if (same_no_case(key, "REPLAYGAIN_TRACK_PEAK") || same_no_case(key, "REPLAYGAIN_ALBUM_PEAK")) {
        uint32_t& peak = key[11] == 'A' || key[11] == 'a' ? g.album_peak : g.track_peak;
        if (peak == 0 && parse_scaled(value, 65536, &v) && v > 0 && v <= PEAK_LIMIT) peak = static_cast<uint32_t>(v);
    }
}

void FieldSink::r128_gain(const char* key, const char* value) {
    long long q78;
    bool album = same_no_case(key, "R128_ALBUM_GAIN");
    if (!album && !same_no_case(key, "R128_TRACK_GAIN")) return;
    // Q7.8 is a whole number of 1/256 dB.
    if (!parse_scaled(value, 1, &q78) || q78 < -32768 || q78 > 32767) return;
    long long hundredths = (q78 * 100 + (q78 < 0 ? -128 : 128)) / 256;
    gain(album, hundredths + R128_TO_REPLAY_GAIN);
}

void offer_picture(PictureChoice* choice, uint32_t type, const uint8_t* data, size_t n) {
    bool front = type == PictureChoice::FRONT_COVER;
    if (choice->front || (choice->decided && !front)) return;
    choice->decided = true;
    choice->front = front;
    choice->found = n > 0 && n <= choice->max_bytes;
    if (choice->found) {
        choice->bytes->assign(data, data + n);
    } else {
        choice->bytes->clear();
    }
}

int genre_index(const char* text) {
    if (text[0] == '(') {
        int n = genre_number(text + 1, true);
        if (n >= 0) return n;
    }
    int n = genre_number(text, false);
    if (n >= 0) return n;
    for (int i = 0; i < NAMED_GENRES; ++i)
        if (same_no_case(text, state.genre_names.at(i))) return i;
    return -1;
}

bool read_tags(const char* path, TagFields* out) {
    OpenFile file(path);
    if (file.fd < 0) {
        memset(out, 0, sizeof *out);
        out->genre = -1;
        return false;
    }
    return read_tags_of(file.fd, out);
}

bool read_tags_of(int fd, TagFields* out) {
    memset(out, 0, sizeof *out);
    out->genre = -1;
    FieldSink sink{out};
    uint64_t id3 = id3v2_tag_size(fd);
    uint64_t id3_at = 0;
    if (id3v2_tag_at(fd, &id3_at)) read_id3v2_fields(fd, id3_at, &sink);
    // FLAC files now and then carry an ID3v2 tag in front of their own.
    if (is_flac_at(fd, id3)) {
        read_flac_fields(fd, id3, &sink);
    } else if (id3 == 0 && is_ogg_at(fd, 0)) {
        read_ogg_fields(fd, 0, &sink);
    } else if (id3 == 0 && is_mp4(fd)) {
        read_mp4_fields(fd, &sink);
    }
    return sink.any;
}

bool read_embedded_picture(const char* path, std::vector<uint8_t>* bytes, size_t max_bytes) {
    bytes->clear();
    OpenFile file(path);
    if (file.fd < 0) return false;
    PictureChoice choice{max_bytes, bytes};
    uint64_t id3 = id3v2_tag_size(file.fd);
    uint64_t id3_at = 0;
    if (id3v2_tag_at(file.fd, &id3_at) && read_id3v2_picture(file.fd, id3_at, &choice)) return true;
    if (is_flac_at(file.fd, id3)) return read_flac_picture(file.fd, id3, &choice);
    if (id3 == 0 && is_ogg_at(file.fd, 0)) return read_ogg_picture(file.fd, 0, &choice);
    if (id3 == 0 && is_mp4(file.fd)) return read_mp4_picture(file.fd, &choice);
    return false;
}
