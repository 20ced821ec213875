#include "playback/engine/mp3_headers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "playback/engine/decoder.h"

namespace {
constexpr int ID3V1_BYTES = 128;
constexpr int APE_FOOTER = 32;
constexpr int LYRICS3_END = 15;  // six digits of size, then "LYRICS200"
// The first frame is looked for this far after the ID3v2 tags; the window holds the frame after
// it too, the largest frame being under 2900 bytes.
constexpr int SEARCH_BYTES = 64 * 1024;
constexpr int WINDOW_BYTES = SEARCH_BYTES + 8 * 1024;
// The filter bank's own delay: what every decoder delivers before the first encoded sample.
constexpr int DECODER_DELAY = 529;
constexpr int VBRI_AT = 36;  // after the four-byte header and 32 bytes of side information

const short BITRATES[2][3][15] = {
    // MPEG-1: layers I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
const int MPEG1_RATES[3] = {44100, 48000, 32000};

uint32_t big_endian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t little_endian_32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

size_t read_at(FILE* f, long long at, unsigned char* buf, size_t bytes) {
    return at >= 0 && fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0 ? fread(buf, 1, bytes, f) : 0;
}

// The end of the frames: the file's end before the tags that may follow them.
long long before_end_tags(FILE* f, long long start, long long end) {
    unsigned char b[APE_FOOTER];
    for (bool found = true; found && end > start;) {
        found = false;
        if (end - start >= ID3V1_BYTES && read_at(f, end - ID3V1_BYTES, b, 3) == 3 && memcmp(b, "TAG", 3) == 0) {
            end -= ID3V1_BYTES;
            found = true;
        }
        if (end - start >= APE_FOOTER && read_at(f, end - APE_FOOTER, b, APE_FOOTER) == APE_FOOTER &&
            memcmp(b, "APETAGEX", 8) == 0) {
            long long size = little_endian_32(b + 12) + ((b[23] & 0x80) ? APE_FOOTER : 0);
            if (size <= end - start) {
                end -= size;
                found = true;
            }
        }
        if (end - start >= LYRICS3_END && read_at(f, end - LYRICS3_END, b, LYRICS3_END) == LYRICS3_END &&
            memcmp(b + 6, "LYRICS200", 9) == 0) {
            long long size = 0;
            for (int i = 0; i < 6 && b[i] >= '0' && b[i] <= '9'; ++i) size = size * 10 + (b[i] - '0');
            if (size + LYRICS3_END <= end - start) {
                end -= size + LYRICS3_END;
                found = true;
            }
        }
    }
    return end;
}

bool same_stream(const MpegFrameHeader& a, const MpegFrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sample_rate == b.sample_rate;
}

// Bytes of the file read a block at a time, for a walk over the frame headers.
class BlockReader {
public:
    BlockReader(FILE* f, long long end) : file_(f), end_(end) {}
    // The `n` bytes at `at` (n at most 8), or null where the stream has fewer.
    const unsigned char* at(long long at, int n) {
        if (at < 0 || at + n > end_) return nullptr;
        if (at < start_ || at + n > start_ + static_cast<long long>(held_)) {
            start_ = at;
            held_ = read_at(file_, at, block_, static_cast<size_t>(std::min<long long>(sizeof block_, end_ - at)));
            if (static_cast<long long>(held_) < n) return nullptr;
        }
        return block_ + (at - start_);
    }

private:
    FILE* file_;
    long long end_;
    long long start_ = 0;
    size_t held_ = 0;
    unsigned char block_[16 * 1024];
};

// The frame at `at` of the stream `s`; false when no frame of that stream starts there.
bool frame_of_stream_at(BlockReader& r, long long at, const Mp3Stream& s, MpegFrameHeader* h) {
    const unsigned char* p = r.at(at, 4);
    return p && parse_mpeg_header(p, h) && same_stream(*h, s.first);
}

// Bytes searched after a damaged frame for the next one, as far as a decoder searches.
constexpr long long RESYNC_BYTES = 128 * 1024;

// The next frame at or after `at` whose successor follows where its size says (or the stream
// ends there), as a decoder finds its way back after damage; -1 when there is none near.
long long resync(BlockReader& r, long long at, const Mp3Stream& s) {
    for (long long p = at; p < at + RESYNC_BYTES; ++p) {
        MpegFrameHeader h, next;
        if (!r.at(p, 4)) return -1;
        if (!frame_of_stream_at(r, p, s, &h)) continue;
        if (p + h.bytes >= s.audio_end || frame_of_stream_at(r, p + h.bytes, s, &next)) return p;
    }
    return -1;
}

// Whether the frames that follow each other from `at` in the window change their bit rate.
bool rates_differ(const unsigned char* buf, size_t n, size_t at, const MpegFrameHeader& first) {
    MpegFrameHeader f{};
    for (; at + 4 <= n && parse_mpeg_header(buf + at, &f) && same_stream(f, first); at += static_cast<size_t>(f.bytes))
        if (f.bitrate_kbps != first.bitrate_kbps) return true;
    return false;
}

// The LAME header after a Xing/Info header's fields at `p`, `room` bytes long.
void read_lame(const unsigned char* p, size_t room, Mp3Stream* s) {
    if (room < 24) return;
    if (memcmp(p, "LAME", 4) != 0 && memcmp(p, "Lavf", 4) != 0 && memcmp(p, "Lavc", 4) != 0) return;
    int method = p[9] & 0x0F;
    if (s->info_frame == MpegInfoFrame::XING && (method == 1 || method == 8)) s->vbr = false;
    s->encoder_delay = (p[21] << 4) | (p[22] >> 4);
    s->encoder_padding = ((p[22] & 0x0F) << 8) | p[23];
}

// The Xing/Info or VBRI header in the first frame at `p` (`room` bytes from there on).
void read_info_frame(const unsigned char* p, size_t room, const MpegFrameHeader& h, Mp3Stream* s) {
    if (h.layer != 3) return;
    size_t side = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    size_t at = 4 + side + (h.crc ? 2 : 0);
    room = std::min(room, static_cast<size_t>(h.bytes));
    if (at + 8 <= room && (memcmp(p + at, "Xing", 4) == 0 || memcmp(p + at, "Info", 4) == 0)) {
        s->info_frame = memcmp(p + at, "Xing", 4) == 0 ? MpegInfoFrame::XING : MpegInfoFrame::INFO;
        s->vbr = s->info_frame == MpegInfoFrame::XING;
        uint32_t flags = big_endian(p + at + 4, 4);
        size_t field = at + 8;
        if ((flags & 1) && field + 4 <= room) s->frames = big_endian(p + field, 4), field += 4;
        if ((flags & 2) && field + 4 <= room) s->stream_bytes = big_endian(p + field, 4), field += 4;
        if ((flags & 4) && field + 100 <= room) {
            memcpy(s->toc, p + field, 100);
            s->has_toc = true;
            field += 100;
        }
        if (flags & 8) field += 4;
        if (field < room) read_lame(p + field, room - field, s);
        return;
    }
    if (VBRI_AT + 26 <= room && memcmp(p + VBRI_AT, "VBRI", 4) == 0) {
        const unsigned char* v = p + VBRI_AT;
        s->info_frame = MpegInfoFrame::VBRI;
        s->vbr = true;
        s->stream_bytes = big_endian(v + 10, 4);
        s->frames = big_endian(v + 14, 4);
        int entries = static_cast<int>(big_endian(v + 18, 2));
        int scale = static_cast<int>(big_endian(v + 20, 2));
        int entry_bytes = static_cast<int>(big_endian(v + 22, 2));
        int per_entry = static_cast<int>(big_endian(v + 24, 2));
        if (entries <= 0 || entries > VBRI_TABLE_CAPACITY || entry_bytes < 1 || entry_bytes > 4 || per_entry <= 0 ||
            VBRI_AT + 26 + static_cast<size_t>(entries) * entry_bytes > room)
            return;
        for (int i = 0; i < entries; ++i)
            s->vbri_table[i] = static_cast<long long>(big_endian(v + 26 + i * entry_bytes, entry_bytes)) * scale;
        s->vbri_entries = entries;
        s->vbri_frames_per_entry = per_entry;
    }
}
}  // namespace

bool parse_mpeg_header(const unsigned char* p, MpegFrameHeader* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int version_bits = (p[1] >> 3) & 3, layer_bits = (p[1] >> 1) & 3;
    int bitrate_index = p[2] >> 4, rate_index = (p[2] >> 2) & 3;
    if (version_bits == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3 ||
        (p[3] & 3) == 2)
        return false;
    h->version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    h->layer = 4 - layer_bits;
    h->bitrate_kbps = BITRATES[h->version == 1 ? 0 : 1][h->layer - 1][bitrate_index];
    h->sample_rate = MPEG1_RATES[rate_index] / (h->version == 1 ? 1 : h->version == 2 ? 2 : 4);
    h->channels = (p[3] >> 6) == 3 ? 1 : 2;
    h->samples = h->layer == 1 ? 384 : (h->layer == 3 && h->version != 1) ? 576 : 1152;
    int padding = (p[2] >> 1) & 1;
    if (h->layer == 1) {
        h->bytes = (12 * h->bitrate_kbps * 1000 / h->sample_rate + padding) * 4;
    } else {
        h->bytes = h->samples / 8 * h->bitrate_kbps * 1000 / h->sample_rate + padding;
    }
    h->crc = (p[1] & 1) == 0;
    return true;
}

bool read_mp3_stream(FILE* f, long long file_size, Mp3Stream* s) {
    memset(s, 0, sizeof *s);
    s->encoder_delay = s->encoder_padding = -1;
    s->audio_start = after_id3v2_tags(f, file_size, true);
    s->audio_end = before_end_tags(f, s->audio_start, file_size);
    if (s->audio_end - s->audio_start < 4) return false;
    std::unique_ptr<unsigned char[]> buf(new unsigned char[WINDOW_BYTES]);
    size_t n = read_at(f, s->audio_start, buf.get(),
                       static_cast<size_t>(std::min<long long>(WINDOW_BYTES, s->audio_end - s->audio_start)));
    bool whole = s->audio_start + static_cast<long long>(n) >= s->audio_end;
    // The first frame whose next frame follows it where its size says (or the stream ends).
    size_t first = 0;
    MpegFrameHeader h{};
    for (;; ++first) {
        if (first >= SEARCH_BYTES || first + 4 > n) return false;
        if (!parse_mpeg_header(buf.get() + first, &h)) continue;
        size_t next = first + static_cast<size_t>(h.bytes);
        MpegFrameHeader after{};
        if (next + 4 <= n ? parse_mpeg_header(buf.get() + next, &after) && same_stream(h, after) : whole) break;
    }
    s->audio_start += static_cast<long long>(first);
    s->first = h;
    s->music_start = s->audio_start;
    read_info_frame(buf.get() + first, n - first, h, s);
    size_t music = first;
    if (s->info_frame != MpegInfoFrame::NONE) {
        s->music_start += h.bytes;
        music += static_cast<size_t>(h.bytes);
        MpegFrameHeader m{};
        if (music + 4 <= n && parse_mpeg_header(buf.get() + music, &m) && same_stream(h, m)) s->first = m;
    }
    // An Info header, or none, tells of a constant rate; frames that change it say otherwise.
    if (!s->vbr) s->vbr = rates_differ(buf.get(), n, music, s->first);
    if (s->music_start > s->audio_end) s->music_start = s->audio_end;
    return true;
}

long long mp3_leading_samples(const Mp3Stream& s) { return s.encoder_delay >= 0 ? s.encoder_delay + DECODER_DELAY : 0; }

long long mp3_length_samples(const Mp3Stream& s) {
    if (s.frames > 0) {
        long long samples = s.frames * s.first.samples;
        if (s.encoder_delay >= 0) samples -= s.encoder_delay + s.encoder_padding;
        return std::max(samples, 0LL);
    }
    // Constant bit rate: the bytes of the frames at the first frame's rate.
    long long bytes = s.audio_end - s.music_start;
    if (bytes <= 0 || s.first.bitrate_kbps <= 0) return 0;
    return bytes * 8 * s.first.sample_rate / (s.first.bitrate_kbps * 1000LL);
}

long long mp3_frame_offset(const Mp3Stream& s, long long frame) {
    if (frame <= 0) return s.music_start;
    long long stream_bytes = s.stream_bytes > 0 ? s.stream_bytes : s.audio_end - s.audio_start;
    if (s.has_toc && s.frames > 0) {
        // The table maps per cent of the time to 256ths of the stream, counted from its first frame.
        double percent = std::min(100.0 * static_cast<double>(frame) / static_cast<double>(s.frames), 100.0);
        int i = std::min(static_cast<int>(percent), 99);
        double a = s.toc[i], b = i < 99 ? s.toc[i + 1] : 256.0;
        double at = (a + (b - a) * (percent - i)) / 256.0 * static_cast<double>(stream_bytes);
        return s.audio_start + static_cast<long long>(at);
    }
    if (s.vbri_entries > 0) {
        long long at = s.music_start;
        long long run = frame / s.vbri_frames_per_entry;
        for (long long i = 0; i < run && i < s.vbri_entries; ++i) at += s.vbri_table[i];
        if (run < s.vbri_entries) at += s.vbri_table[run] * (frame % s.vbri_frames_per_entry) / s.vbri_frames_per_entry;
        return at;
    }
    if (s.vbr && s.frames > 0) return s.music_start + (s.audio_end - s.music_start) * frame / s.frames;
    // Constant bit rate: frames of the same average size.
    return s.music_start + frame * s.first.samples / 8 * s.first.bitrate_kbps * 1000 / s.first.sample_rate;
}

long long mp3_find_frame(FILE* f, const Mp3Stream& s, Mp3FrameIndex* index, long long frame) {
    if (frame < 0) return -1;
    if (index->count == 0) index->offsets[index->count++] = s.music_start;
    long long entry = std::min(frame / index->stride, static_cast<long long>(index->count - 1));
    long long at = index->offsets[entry];
    long long n = entry * index->stride;
    BlockReader reader(f, s.audio_end);
    for (; n < frame; ++n) {
        MpegFrameHeader h;
        if (!frame_of_stream_at(reader, at, s, &h)) {
            at = resync(reader, at, s);
            if (at < 0 || !frame_of_stream_at(reader, at, s, &h)) return -1;
        }
        at += h.bytes;
        if (at >= s.audio_end) return -1;
        if ((n + 1) % index->stride == 0 && (n + 1) / index->stride == index->count) {
            if (index->count == MP3_FRAME_INDEX_CAPACITY) {
                for (int i = 0; 2 * i < index->count; ++i) index->offsets[i] = index->offsets[2 * i];
                index->count = (index->count + 1) / 2;
                index->stride *= 2;
            }
            if ((n + 1) % index->stride == 0) index->offsets[index->count++] = at;
        }
    }
    // The frame itself may stand after damage.
    MpegFrameHeader h;
    return frame_of_stream_at(reader, at, s, &h) ? at : resync(reader, at, s);
}
