// Bounded, buffered reading of tag data: the bytes of a file range or of an Ogg stream's pages,
// read in order, with what is not needed skipped by seeking rather than reading.
#pragma once
#include <cstddef>
#include <cstdint>

// Where the bytes come from.
class TagFeed {
public:
    virtual ~TagFeed() = default;
    // Reads up to n bytes; fewer only at the end.
    virtual size_t read(uint8_t* out, size_t n) = 0;
    // Passes over n bytes without reading them; false when the data ends first.
    virtual bool skip(uint64_t n) = 0;
};

// The bytes of a file from `start` up to `end`.
class FileFeed : public TagFeed {
public:
    FileFeed(int fd, uint64_t start, uint64_t end) : fd_(fd), pos_(start), end_(end) {}
    size_t read(uint8_t* out, size_t n) override;
    bool skip(uint64_t n) override;
    uint64_t position() const { return pos_; }

private:
    int fd_;
    uint64_t pos_, end_;
};

// The packet bytes of one Ogg logical stream, from the page at `start` on: page headers are
// passed over, pages of other streams left out.
class OggFeed : public TagFeed {
public:
    OggFeed(int fd, uint64_t start, uint32_t serial) : fd_(fd), pos_(start), serial_(serial) {}
    size_t read(uint8_t* out, size_t n) override;
    bool skip(uint64_t n) override;

private:
    bool next_page();
    int fd_;
    uint64_t pos_;
    uint32_t serial_;
    uint64_t page_left_ = 0;
};

// Reads an Ogg page header at `at`: its serial number and the offset and length of its body.
bool read_ogg_page(int fd, uint64_t at, uint32_t* serial, uint64_t* body, uint64_t* body_len);

// The reader the tag parsers use. With `unsync` on, a 0x00 that follows 0xFF is dropped (an
// ID3v2.2/2.3 tag written with unsynchronisation), so skipping must read through the bytes.
class TagReader {
public:
    explicit TagReader(TagFeed& feed) : feed_(feed) {}
    bool unsync = false;

    size_t read(uint8_t* out, size_t n);
    bool read_exact(uint8_t* out, size_t n) { return read(out, n) == n; }
    bool skip(uint64_t n);
    bool u8(uint32_t* v);
    bool be32(uint32_t* v);
    bool le32(uint32_t* v);

private:
    bool refill();
    TagFeed& feed_;
    uint8_t buf_[4096];
    size_t at_ = 0, have_ = 0;
    bool after_ff_ = false;
};

uint32_t big_endian(const uint8_t* p, int bytes);
uint32_t little_endian_32(const uint8_t* p);
