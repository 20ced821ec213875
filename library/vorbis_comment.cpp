// Vorbis comments and pictures of FLAC files (metadata blocks), Ogg Vorbis and Ogg Opus files
// (the comment header on the stream's second page).
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "library/tag_formats.h"
#include "library/tag_source.h"

namespace {
constexpr uint8_t FLAC_LAST_BLOCK = 0x80;
constexpr uint8_t FLAC_VORBIS_COMMENT = 4, FLAC_PICTURE = 6, FLAC_INVALID = 127;
// Real files carry a handful of metadata blocks; this only bounds a damaged file.
constexpr int FLAC_BLOCK_LIMIT = 1024;
// Longest key that can be recognised. The head buffer holds one byte more, for the '=', so a
// comment with no '=' among its first 33 bytes is passed over unread.
constexpr size_t KEY_MAX = 32;
constexpr const char* OGG_PICTURE_KEY = "METADATA_BLOCK_PICTURE";

// What walk_comments asks about each comment: wanted() decides from the key and length alone,
// before memory is taken for the value, and take() is called only for values that wanted()
// accepted.
class CommentVisitor {
public:
    virtual ~CommentVisitor() = default;
    // Whether to read the value of a comment (key in capitals).
    virtual bool wanted(const char* key, uint32_t value_len) = 0;
    // The value read; false ends the walk.
    virtual bool take(const char* key, const uint8_t* value, size_t n) = 0;
};

// vendor, count, then count comments "KEY=value", each with its length.
void walk_comments(TagReader& r, CommentVisitor& visitor) {
    uint32_t vendor, count;
    if (!r.le32(&vendor) || !r.skip(vendor) || !r.le32(&count)) return;
    std::vector<uint8_t> value;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t len;
        uint8_t head[KEY_MAX + 1];
        if (!r.le32(&len)) return;
        // A comment shorter than the head buffer is read whole here; reading a full 33 bytes would
        // eat into the next comment's length.
        size_t got = len < sizeof head ? len : sizeof head;
        if (!r.read_exact(head, got)) return;
        const uint8_t* eq = static_cast<const uint8_t*>(memchr(head, '=', got));
        size_t key_len = eq ? static_cast<size_t>(eq - head) : 0;
        char key[KEY_MAX + 1];
        for (size_t k = 0; k < key_len; ++k) key[k] = static_cast<char>(toupper(head[k]));
        key[key_len] = '\0';
        // For "TITLE=Abc" len is 9 and key_len 5, which leaves a value of 3 bytes.
        uint32_t value_len = eq ? len - static_cast<uint32_t>(key_len) - 1 : 0;
        if (!eq || !visitor.wanted(key, value_len)) {
            // The head is already consumed, so only the rest is skipped, to land on the next
            // comment's length.
            if (!r.skip(len - got)) return;
            continue;
        }
        // The head read usually took the start of the value too. With the key TITLE and a len of
        // 100, got is 33 and in_head 27; the value is 94 bytes, so 67 are still to be read behind
        // those 27.
        size_t in_head = got - key_len - 1;
        value.assign(head + key_len + 1, head + got);
        value.resize(value_len);
        if (!r.read_exact(value.data() + in_head, value_len - in_head)) return;
        if (!visitor.take(key, value.data(), value_len)) return;
    }
}

class FieldVisitor : public CommentVisitor {
public:
    // An Opus stream's R128 gains are read too.
    FieldVisitor(FieldSink* sink, bool opus) : sink_(sink), opus_(opus) {}
    bool wanted(const char* key, uint32_t value_len) override {
        // Refused before walk_comments sizes its buffer, so a huge length in a damaged tag costs
        // no memory.
        if (value_len > TEXT_FIELD_MAX) return false;
        for (const char* known : {"TITLE", "ARTIST", "ALBUM", "DATE", "COMMENT", "DESCRIPTION", "GENRE"})
            if (strcmp(key, known) == 0) return true;
        return strncmp(key, "REPLAYGAIN_", 11) == 0 || (opus_ && strncmp(key, "R128_", 5) == 0);
    }
    // Relies on wanted() having filtered the keys: whatever reaches the last branch is a plain
    // text field. The value has no terminator of its own, so it is first copied into text, cut to
    // that buffer.
    bool take(const char* key, const uint8_t* value, size_t n) override {
        char text[TAG_TEXT_SIZE];
        copy_tag_text(text, sizeof text, value, n);
        if (strncmp(key, "REPLAYGAIN_", 11) == 0) {
            sink_->replay_gain(key, text);
        } else if (strncmp(key, "R128_", 5) == 0) {
            sink_->r128_gain(key, text);
        } else if (strcmp(key, "DATE") == 0) {
            sink_->year(text);
        } else if (strcmp(key, "GENRE") == 0) {
            sink_->genre(text);
        } else {
            sink_->text(field(key), text);
        }
        // The walk goes on to the last comment, as fields come in any order. A repeated key does
        // no harm: the sink keeps the first value of a field.
        return true;
    }

private:
    char* field(const char* key) {
        TagFields* t = sink_->out;
        if (strcmp(key, "TITLE") == 0) return t->title;
        if (strcmp(key, "ARTIST") == 0) return t->artist;
        if (strcmp(key, "ALBUM") == 0) return t->album;
        // COMMENT and DESCRIPTION share this field, so the one that comes first in the file wins.
        return t->comment;
    }
    FieldSink* sink_;
    bool opus_;
};

int base64_value(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Gathers six bits per character and puts out a byte whenever eight are there. For "TWFu", T (19)
// and W (22) give 12 bits: the upper eight are 77, 'M', and four stay for the next byte. Older
// bits move up out of bits and the cast drops them; fewer than eight left at the end are
// discarded.
std::vector<uint8_t> base64_decode(const uint8_t* text, size_t n) {
    std::vector<uint8_t> out;
    out.reserve(n / 4 * 3);
    uint32_t bits = 0;
    int have = 0;
    for (size_t i = 0; i < n; ++i) {
        int v = base64_value(text[i]);
        if (v < 0) continue;  // padding and line breaks
        bits = (bits << 6) | static_cast<uint32_t>(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out.push_back(static_cast<uint8_t>(bits >> have));
        }
    }
    return out;
}

class OggPictureVisitor : public CommentVisitor {
public:
    explicit OggPictureVisitor(PictureChoice* choice) : choice_(choice) {}
    bool wanted(const char* key, uint32_t value_len) override {
        // Four base64 characters hold three bytes, so this estimates the decoded size before
        // anything is read. The allowance covers the block's fields in front of the picture data.
        return strcmp(key, OGG_PICTURE_KEY) == 0 && value_len / 4 * 3 <= choice_->max_bytes + PICTURE_HEADER_MAX;
    }
    bool take(const char*, const uint8_t* value, size_t n) override {
        std::vector<uint8_t> block = base64_decode(value, n);
        offer_flac_picture(block.data(), block.size(), choice_);
        // Any other picture leaves the walk running, since a front cover further on replaces it in
        // offer_picture.
        return !choice_->front;
    }

private:
    PictureChoice* choice_;
};

// Calls visit(type, body offset, body length) for each metadata block, up to the last.
template <class Visit>
void walk_flac_blocks(int fd, uint64_t start, Visit visit) {
    // Steps over the four bytes of "fLaC" to the first block header.
    uint64_t at = start + 4;
    for (int i = 0; i < FLAC_BLOCK_LIMIT; ++i) {
        uint8_t h[4];
        if (pread(fd, h, 4, static_cast<off_t>(at)) != 4) return;
        uint8_t type = h[0] & 0x7F;
        uint32_t len = big_endian(h + 1, 3);
        // The block is visited before its last-block bit is tested, so the final block is seen
        // too. visit returns false to stop early.
        if (type == FLAC_INVALID || !visit(type, at + 4, len) || (h[0] & FLAC_LAST_BLOCK)) return;
        at += 4 + uint64_t(len);
    }
}

// n must not exceed the 8 bytes of b. A file that ends too soon gives a short pread and counts as
// no match.
bool starts_with(int fd, uint64_t at, const char* magic, size_t n) {
    uint8_t b[8];
    return pread(fd, b, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n) && memcmp(b, magic, n) == 0;
}

// The comment header of an Ogg Vorbis or Opus stream, positioned after its magic
// ("\x03vorbis" or "OpusTags"); read(reader, whether the stream is Opus).
template <class Read>
void with_ogg_comments(int fd, uint64_t start, Read read) {
    uint32_t serial;
    uint64_t body, len;
    if (!read_ogg_page(fd, start, &serial, &body, &len)) return;
    const char* magic;
    if (starts_with(fd, body, "\x01vorbis", 7)) {
        magic = "\x03vorbis";
    } else if (starts_with(fd, body, "OpusHead", 8)) {
        magic = "OpusTags";
    } else {
        return;
    }
    size_t magic_len = strlen(magic);
    // The identification header fills the first page alone; the comments start on the next.
    OggFeed feed(fd, body + len, serial);
    TagReader r(feed);
    uint8_t head[8];
    if (!r.read_exact(head, magic_len) || memcmp(head, magic, magic_len) != 0) return;
    // Only "OpusTags" begins with 'O'; the Vorbis magic begins with the byte 3.
    read(r, magic[0] == 'O');
}
}  // namespace

// Each length in the block is checked against what remains before at moves past it. So at never
// exceeds len, and the unsigned len - at cannot wrap.
void offer_flac_picture(const uint8_t* block, size_t len, PictureChoice* choice) {
    // type, MIME type, description, width, height, depth, colours, then the data.
    size_t at = 0;
    auto field = [&](uint32_t* v) {
        if (len - at < 4) return false;
        *v = big_endian(block + at, 4);
        at += 4;
        return true;
    };
    uint32_t type, mime, description, data;
    if (!field(&type) || !field(&mime) || mime > len - at) return;
    at += mime;
    if (!field(&description) || description > len - at) return;
    at += description;
    // Width, height, depth and colours are four bytes each and are not used.
    if (len - at < 16) return;
    at += 16;
    // A picture whose stated length runs past the block is refused rather than cut.
    if (!field(&data) || data > len - at || data == 0) return;
    offer_picture(choice, type, block + at, data);
}

bool is_flac_at(int fd, uint64_t start) { return starts_with(fd, start, "fLaC", 4); }
bool is_ogg_at(int fd, uint64_t start) { return starts_with(fd, start, "OggS", 4); }

void read_flac_fields(int fd, uint64_t start, FieldSink* sink) {
    walk_flac_blocks(fd, start, [&](uint8_t type, uint64_t body, uint32_t len) {
        if (type != FLAC_VORBIS_COMMENT) return true;
        FileFeed feed(fd, body, body + len);
        TagReader r(feed);
        FieldVisitor visitor(sink, false);
        walk_comments(r, visitor);
        // Stops after the first comment block.
        return false;
    });
}

// Works in two steps: the walk reads just the four type bytes of each picture block and notes
// which one to take, then that block alone is loaded. A chosen of 0 means none yet, which no real
// block can have, as its body lies behind the magic and a block header.
bool read_flac_picture(int fd, uint64_t start, PictureChoice* choice) {
    uint64_t chosen = 0;
    uint32_t chosen_len = 0;
    bool front = false;
    walk_flac_blocks(fd, start, [&](uint8_t type, uint64_t body, uint32_t len) {
        uint8_t t[4];
        if (type != FLAC_PICTURE || len < 4 || pread(fd, t, 4, static_cast<off_t>(body)) != 4) return true;
        front = big_endian(t, 4) == PictureChoice::FRONT_COVER;
        if (chosen == 0 || front) {
            chosen = body;
            chosen_len = len;
        }
        // The first front cover ends the search; until then the first picture of another type is
        // held.
        return !front;
    });
    // Checked before the buffer is allocated, as the length comes from the file and may reach 16
    // MB.
    if (chosen == 0 || chosen_len > choice->max_bytes + PICTURE_HEADER_MAX) return false;
    std::vector<uint8_t> block(chosen_len);
    if (pread(fd, block.data(), chosen_len, static_cast<off_t>(chosen)) != static_cast<ssize_t>(chosen_len)) return false;
    offer_flac_picture(block.data(), block.size(), choice);
    return choice->found;
}

void read_ogg_fields(int fd, uint64_t start, FieldSink* sink) {
    with_ogg_comments(fd, start, [&](TagReader& r, bool opus) {
        FieldVisitor visitor(sink, opus);
        walk_comments(r, visitor);
    });
}

bool read_ogg_picture(int fd, uint64_t start, PictureChoice* choice) {
    with_ogg_comments(fd, start, [&](TagReader& r, bool) {
        OggPictureVisitor visitor(choice);
        walk_comments(r, visitor);
    });
    return choice->found;
}
