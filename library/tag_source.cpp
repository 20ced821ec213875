/*
 * Turns tag data scattered over a file into one forward stream of bytes. A TagReader fills its
 * buffer from a TagFeed, either a plain byte range or the joined page bodies of one Ogg serial
 * number, and the integer readers build on its exact reads. File access goes through pread at a
 * position the feed keeps, so the descriptor's own offset is neither used nor moved. After a
 * refill the feed stands ahead of what the reader has handed out.
 */
#include "library/tag_source.h"

#include <unistd.h>

#include <cstring>

namespace {
constexpr size_t OGG_HEADER = 27;
constexpr size_t OGG_MAX_SEGMENTS = 255;
}  // namespace

uint32_t big_endian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    // Three bytes 00 01 02 give 258; beyond four bytes the first ones are shifted out.
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

uint32_t little_endian_32(const uint8_t* p) {
    // Widened before shifting, since a top byte of 0x80 or more would otherwise shift into the
    // sign bit of an int.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

size_t FileFeed::read(uint8_t* out, size_t n) {
    if (pos_ >= end_) return 0;
    if (n > end_ - pos_) n = static_cast<size_t>(end_ - pos_);
    ssize_t got = pread(fd_, out, n, static_cast<off_t>(pos_));
    if (got <= 0) return 0;
    pos_ += static_cast<uint64_t>(got);
    return static_cast<size_t>(got);
}

bool FileFeed::skip(uint64_t n) {
    // With pos_ past end_ the subtraction wraps to a huge number, which the second test catches.
    if (n > end_ - pos_ || pos_ > end_) {
        pos_ = end_;
        return false;
    }
    pos_ += n;
    return true;
}

bool read_ogg_page(int fd, uint64_t at, uint32_t* serial, uint64_t* body, uint64_t* body_len) {
    uint8_t h[OGG_HEADER + OGG_MAX_SEGMENTS];
    if (pread(fd, h, OGG_HEADER, static_cast<off_t>(at)) != static_cast<ssize_t>(OGG_HEADER)) return false;
    if (memcmp(h, "OggS", 4) != 0 || h[4] != 0) return false;
    // One byte, so at most 255: the table always fits in h.
    size_t segments = h[26];
    if (pread(fd, h + OGG_HEADER, segments, static_cast<off_t>(at + OGG_HEADER)) != static_cast<ssize_t>(segments))
        return false;
    uint64_t len = 0;
    // The body length is the sum of the table: 255, 255, 10 make 520 bytes.
    for (size_t i = 0; i < segments; ++i) len += h[OGG_HEADER + i];
    *serial = little_endian_32(h + 14);
    *body = at + OGG_HEADER + segments;
    *body_len = len;
    return true;
}

// Call only with page_left_ at 0, when pos_ stands on a page header.
bool OggFeed::next_page() {
    // A stream of pages each of another serial number could run to the end of the file; every
    // step moves forward by at least a page header.
    for (;;) {
        uint32_t serial;
        uint64_t body, len;
        if (!read_ogg_page(fd_, pos_, &serial, &body, &len)) return false;
        pos_ = body;
        if (serial == serial_) {
            page_left_ = len;
            if (len > 0) return true;
            // An empty page ends where its body starts, so pos_ is already at the next header.
            continue;
        }
        pos_ = body + len;
    }
}

size_t OggFeed::read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (page_left_ == 0 && !next_page()) break;
        size_t want = n - done;
        if (want > page_left_) want = static_cast<size_t>(page_left_);
        ssize_t got = pread(fd_, out + done, want, static_cast<off_t>(pos_));
        if (got <= 0) break;
        pos_ += static_cast<uint64_t>(got);
        page_left_ -= static_cast<uint64_t>(got);
        done += static_cast<size_t>(got);
    }
    return done;
}

bool OggFeed::skip(uint64_t n) {
    while (n > 0) {
        if (page_left_ == 0 && !next_page()) return false;
        uint64_t step = n < page_left_ ? n : page_left_;
        pos_ += step;
        page_left_ -= step;
        n -= step;
    }
    return true;
}

bool TagReader::refill() {
    at_ = 0;
    have_ = feed_.read(buf_, sizeof buf_);
    return have_ > 0;
}

size_t TagReader::read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (at_ == have_ && !refill()) break;
        if (!unsync) {
            size_t step = have_ - at_ < n - done ? have_ - at_ : n - done;
            memcpy(out + done, buf_ + at_, step);
            at_ += step;
            done += step;
            continue;
        }
        uint8_t c = buf_[at_++];
        // Only the zero right after 0xFF goes: FF 00 00 yields FF 00. The flag is a member, so a
        // pair split between two buffers or calls is still recognised.
        if (after_ff_ && c == 0x00) {
            after_ff_ = false;
            continue;
        }
        after_ff_ = c == 0xFF;
        out[done++] = c;
    }
    return done;
}

bool TagReader::skip(uint64_t n) {
    // Here n counts bytes left after the dropping, so the stored distance is unknown until they
    // are read.
    if (unsync) {
        uint8_t scratch[512];
        while (n > 0) {
            size_t step = n < sizeof scratch ? static_cast<size_t>(n) : sizeof scratch;
            if (read(scratch, step) != step) return false;
            n -= step;
        }
        return true;
    }
    uint64_t buffered = have_ - at_;
    if (n <= buffered) {
        at_ += static_cast<size_t>(n);
        return true;
    }
    at_ = have_;
    // The feed is already past the buffered bytes: with 100 buffered, skipping 5000 moves it 4900.
    return feed_.skip(n - buffered);
}

bool TagReader::u8(uint32_t* v) {
    uint8_t b;
    if (!read_exact(&b, 1)) return false;
    *v = b;
    return true;
}

bool TagReader::be32(uint32_t* v) {
    uint8_t b[4];
    if (!read_exact(b, 4)) return false;
    *v = big_endian(b, 4);
    return true;
}

bool TagReader::le32(uint32_t* v) {
    uint8_t b[4];
    if (!read_exact(b, 4)) return false;
    *v = little_endian_32(b);
    return true;
}
