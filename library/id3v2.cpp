// ID3v2.2, 2.3 and 2.4: the tag header, its frames, the text frames, the loudness frames and the
// picture frames.
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/utf8.h"
#include "library/tag_formats.h"
#include "library/tag_source.h"

namespace {
constexpr size_t TAG_HEADER = 10;
constexpr size_t ID3V1_BLOCK = 128;
constexpr uint8_t TAG_UNSYNC = 0x80, TAG_EXTENDED = 0x40, TAG_FOOTER = 0x10;
// Enough of a picture frame for its encoding, MIME type and picture type.
constexpr size_t PICTURE_PREFIX = 256;

struct TagHeader {
    int major;
    uint8_t flags;
    uint32_t size;  // after the header, footer excluded
};

bool syncsafe(const uint8_t* p, uint32_t* v) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] & 0x80) return false;
        n = (n << 7) | p[i];
    }
    *v = n;
    return true;
}

// The header or the footer of a tag: "ID3" or "3DI", the version, the flags, the size.
bool read_tag_block(int fd, uint64_t at, const char* magic, TagHeader* h) {
    uint8_t b[TAG_HEADER];
    if (pread(fd, b, sizeof b, static_cast<off_t>(at)) != static_cast<ssize_t>(sizeof b)) return false;
    if (memcmp(b, magic, 3) != 0 || b[3] < 2 || b[3] > 4 || b[4] == 0xFF) return false;
    h->major = b[3];
    h->flags = b[5];
    return syncsafe(b + 6, &h->size);
}

bool read_tag_header(int fd, uint64_t at, TagHeader* h) { return read_tag_block(fd, at, "ID3", h); }

// A tag appended to the file is found by its footer, which only 2.4 tags have: at the very end,
// or just before an ID3v1 block. Its header must agree with the footer and lie inside the file.
bool find_appended_tag(int fd, uint64_t* start) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(2 * TAG_HEADER)) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    for (uint64_t tail : {uint64_t(0), uint64_t(ID3V1_BLOCK)}) {
        if (size < tail + 2 * TAG_HEADER) continue;
        const uint64_t footer_at = size - tail - TAG_HEADER;
        TagHeader footer, header;
        if (!read_tag_block(fd, footer_at, "3DI", &footer) || footer.major != 4) continue;
        if (footer.size > footer_at - TAG_HEADER) continue;
        const uint64_t at = footer_at - footer.size - TAG_HEADER;
        if (!read_tag_header(fd, at, &header) || header.major != 4 || header.size != footer.size) continue;
        *start = at;
        return true;
    }
    return false;
}

struct Frame {
    char id[5];
    uint32_t size;     // bytes of the frame's body as the reader delivers them
    size_t extra;      // grouping byte and data length indicator before the content
    bool unsync;       // the content itself is unsynchronised (2.4)
    bool unreadable;   // compressed or encrypted
    int index;
};

class FrameVisitor {
public:
    virtual ~FrameVisitor() = default;
    // How many bytes of the frame's content to read, 0 to pass over it.
    virtual size_t wanted(const Frame& f) = 0;
    // The bytes read; false ends the walk.
    virtual bool take(const Frame& f, const uint8_t* data, size_t n) = 0;
};

size_t remove_unsync(uint8_t* data, size_t n) {
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        data[out++] = data[i];
        if (data[i] == 0xFF && i + 1 < n && data[i + 1] == 0x00) ++i;
    }
    return out;
}

bool valid_id(const uint8_t* id, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9'))) return false;
    return true;
}

bool read_frame_header(TagReader& r, int major, Frame* f) {
    size_t id_len = major == 2 ? 3 : 4;
    uint8_t h[10];
    if (!r.read_exact(h, major == 2 ? 6 : 10) || !valid_id(h, id_len)) return false;
    memcpy(f->id, h, id_len);
    f->id[id_len] = '\0';
    f->extra = 0;
    f->unsync = false;
    f->unreadable = false;
    if (major == 2) {
        f->size = big_endian(h + 3, 3);
        return true;
    }
    // Some writers put plain sizes in 2.4 tags; a size byte with its top bit set gives them away.
    if (major == 3 || !syncsafe(h + 4, &f->size)) f->size = big_endian(h + 4, 4);
    uint8_t format = h[9];
    if (major == 3) {
        f->unreadable = (format & 0xC0) != 0;
        if (format & 0x20) f->extra += 1;
    } else {
        f->unreadable = (format & 0x0C) != 0;
        if (format & 0x40) f->extra += 1;
        if (format & 0x01) f->extra += 4;
        f->unsync = (format & 0x02) != 0;
    }
    return true;
}

// Walks the frames of the tag whose header is at `at`, reading what the visitor asks for and
// nothing past the size the header gives.
void walk_frames(int fd, uint64_t at, FrameVisitor& visitor) {
    TagHeader h;
    if (!read_tag_header(fd, at, &h)) return;
    FileFeed feed(fd, at + TAG_HEADER, at + TAG_HEADER + uint64_t(h.size));
    TagReader r(feed);
    if (h.major == 2 && (h.flags & TAG_EXTENDED)) return;  // a compressed 2.2 tag
    // Before 2.4 the whole tag is unsynchronised, frame headers included.
    if (h.major < 4 && (h.flags & TAG_UNSYNC)) r.unsync = true;
    if (h.major > 2 && (h.flags & TAG_EXTENDED)) {
        uint8_t b[4];
        uint32_t size;
        if (!r.read_exact(b, 4)) return;
        if (h.major == 3) {
            size = big_endian(b, 4);
        } else if (!syncsafe(b, &size) || size < 4) {
            return;
        } else {
            size -= 4;  // 2.4 counts the size field itself
        }
        if (!r.skip(size)) return;
    }
    std::vector<uint8_t> data;
    Frame f;
    for (f.index = 0; read_frame_header(r, h.major, &f); ++f.index) {
        size_t want = f.unreadable || f.size < f.extra ? 0 : visitor.wanted(f);
        if (want == 0) {
            if (!r.skip(f.size)) return;
            continue;
        }
        uint32_t body = f.size - static_cast<uint32_t>(f.extra);
        if (want > body) want = body;
        data.resize(want);
        if (!r.skip(f.extra) || !r.read_exact(data.data(), want)) return;
        size_t n = f.unsync || (h.flags & TAG_UNSYNC && h.major == 4) ? remove_unsync(data.data(), want) : want;
        if (!visitor.take(f, data.data(), n) || !r.skip(body - want)) return;
    }
}

bool is_id(const Frame& f, const char* v22, const char* v23) {
    return strcmp(f.id, v22) == 0 || strcmp(f.id, v23) == 0;
}

// Decodes the first string of data in ID3v2 text encoding `enc` into UTF-8 (cap bytes, cut
// between characters). Returns the bytes it took, its terminator included.
size_t decode_string(int enc, const uint8_t* data, size_t n, char* out, size_t cap) {
    out[0] = '\0';
    if (enc == 0 || enc == 3) {
        size_t len = 0;
        while (len < n && data[len]) ++len;
        if (enc == 3)
            copy_tag_text(out, cap, data, len);
        else
            latin1_to_utf8(out, cap, data, len);
        return len < n ? len + 1 : len;
    }
    if (enc != 1 && enc != 2) return n;
    size_t i = 0;
    bool big = true;  // UTF-16 without a byte order mark is big-endian
    if (n >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        big = data[0] == 0xFE;
        i = 2;
    }
    size_t len = 0;
    bool full = false;
    auto unit = [&](size_t at) -> uint32_t {
        return big ? (uint32_t(data[at]) << 8) | data[at + 1] : (uint32_t(data[at + 1]) << 8) | data[at];
    };
    for (; i + 1 < n; i += 2) {
        uint32_t u = unit(i);
        if (u == 0) return i + 2;
        uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate
        if (!full) full = !append_utf8(out, cap, &len, cp);
    }
    return n;
}

class FieldVisitor : public FrameVisitor {
public:
    explicit FieldVisitor(FieldSink* sink) : sink_(sink) {}

    size_t wanted(const Frame& f) override {
        if (f.size > TEXT_FIELD_MAX) return 0;
        TagFields* t = sink_->out;
        bool open = (is_id(f, "TT2", "TIT2") && !t->title[0]) || (is_id(f, "TP1", "TPE1") && !t->artist[0]) ||
                    (is_id(f, "TAL", "TALB") && !t->album[0]) ||
                    ((is_id(f, "TYE", "TYER") || strcmp(f.id, "TDRC") == 0) && !t->year[0]) ||
                    (is_id(f, "COM", "COMM") && !sink_->comment_set) || (is_id(f, "TCO", "TCON") && !t->has_genre()) ||
                    is_id(f, "TXX", "TXXX") || strcmp(f.id, "RVA2") == 0;
        return open ? f.size : 0;
    }

    bool take(const Frame& f, const uint8_t* data, size_t n) override {
        if (n < 1) return true;
        if (strcmp(f.id, "RVA2") == 0) {
            take_relative_volume(data, n);
            return true;
        }
        int enc = data[0];
        char text[TAG_TEXT_SIZE];
        TagFields* t = sink_->out;
        if (is_id(f, "TXX", "TXXX")) {
            // A description naming the value, then the value.
            char description[TAG_TEXT_SIZE];
            size_t used = decode_string(enc, data + 1, n - 1, description, sizeof description);
            decode_string(enc, data + 1 + used, n - 1 - used, text, sizeof text);
            sink_->replay_gain(description, text);
            return true;
        }
        if (is_id(f, "COM", "COMM")) {
            // Encoding, language, a short description, then the comment. Comments with a
            // description are often a program's own notes ("iTunNORM"): one without is preferred.
            if (n < 4) return true;
            char description[TAG_TEXT_SIZE];
            size_t used = decode_string(enc, data + 4, n - 4, description, sizeof description);
            decode_string(enc, data + 4 + used, n - 4 - used, text, sizeof text);
            if (!text[0] || strncmp(description, "iTun", 4) == 0) return true;
            if (!description[0]) {
                t->comment[0] = '\0';
                sink_->comment_set = true;
            }
            sink_->text(t->comment, text);
            return true;
        }
        decode_string(enc, data + 1, n - 1, text, sizeof text);
        if (is_id(f, "TT2", "TIT2")) sink_->text(t->title, text);
        else if (is_id(f, "TP1", "TPE1")) sink_->text(t->artist, text);
        else if (is_id(f, "TAL", "TALB")) sink_->text(t->album, text);
        else if (is_id(f, "TCO", "TCON")) sink_->genre(text);
        else sink_->year(text);
        return true;
    }

private:
    // An identification ("track" or "album"; any other is taken as the track's), then for each
    // channel its type, its adjustment in 1/512 dB and a peak of a width its writer chose. Only
    // the master volume's adjustment is taken: writers disagree on what the peak's bits mean.
    void take_relative_volume(const uint8_t* data, size_t n) {
        constexpr uint8_t MASTER_VOLUME = 1;
        size_t at = 0;
        while (at < n && data[at]) ++at;
        char id[8];
        latin1_to_utf8(id, sizeof id, data, at);
        bool album = strcasecmp(id, "album") == 0;
        for (++at; at + 4 <= n;) {
            uint8_t channel = data[at];
            auto adjustment = static_cast<int16_t>(big_endian(data + at + 1, 2));
            size_t peak_bytes = (data[at + 3] + 7u) / 8;
            if (channel == MASTER_VOLUME) {
                sink_->gain(album, (adjustment * 100LL + (adjustment < 0 ? -256 : 256)) / 512);
                return;
            }
            at += 4 + peak_bytes;
        }
    }

    FieldSink* sink_;
};

bool picture_frame(const Frame& f) { return is_id(f, "PIC", "APIC"); }

// The picture type of a picture frame's start, and where its description begins; false for a
// link ("-->") or a frame too short.
bool picture_header(const Frame& f, const uint8_t* data, size_t n, uint32_t* type, size_t* description) {
    size_t i = 1;
    if (strcmp(f.id, "PIC") == 0) {
        if (n < 5 || memcmp(data + 1, "-->", 3) == 0) return false;
        i = 4;
    } else {
        size_t mime = i;
        while (i < n && data[i]) ++i;
        if (i >= n || (i - mime == 3 && memcmp(data + mime, "-->", 3) == 0)) return false;
        ++i;
    }
    if (i >= n) return false;
    *type = data[i];
    *description = i + 1;
    return true;
}

// First pass: which picture frame to read.
class PictureFinder : public FrameVisitor {
public:
    int chosen = -1;
    size_t wanted(const Frame& f) override { return picture_frame(f) ? PICTURE_PREFIX : 0; }
    bool take(const Frame& f, const uint8_t* data, size_t n) override {
        uint32_t type;
        size_t description;
        if (!picture_header(f, data, n, &type, &description)) return true;
        if (chosen < 0 || type == PictureChoice::FRONT_COVER) chosen = f.index;
        return type != PictureChoice::FRONT_COVER;
    }
};

// Second pass: the chosen frame, whole.
class PictureReader : public FrameVisitor {
public:
    PictureReader(int index, PictureChoice* choice) : index_(index), choice_(choice) {}
    size_t wanted(const Frame& f) override {
        if (f.index != index_ || f.size > choice_->max_bytes + PICTURE_HEADER_MAX) return 0;
        return f.size;
    }
    bool take(const Frame& f, const uint8_t* data, size_t n) override {
        uint32_t type;
        size_t at;
        if (!picture_header(f, data, n, &type, &at)) return false;
        char scratch[TAG_TEXT_SIZE];
        at += decode_string(data[0], data + at, n - at, scratch, sizeof scratch);
        if (at < n) offer_picture(choice_, type, data + at, n - at);
        return false;
    }

private:
    int index_;
    PictureChoice* choice_;
};
}  // namespace

uint64_t id3v2_tag_size(int fd) {
    TagHeader h;
    if (!read_tag_header(fd, 0, &h)) return 0;
    return TAG_HEADER * (h.major == 4 && (h.flags & TAG_FOOTER) ? 2 : 1) + h.size;
}

bool id3v2_tag_at(int fd, uint64_t* start) {
    TagHeader h;
    if (read_tag_header(fd, 0, &h)) {
        *start = 0;
        return true;
    }
    return find_appended_tag(fd, start);
}

void read_id3v2_fields(int fd, uint64_t start, FieldSink* sink) {
    FieldVisitor visitor(sink);
    walk_frames(fd, start, visitor);
}

bool read_id3v2_picture(int fd, uint64_t start, PictureChoice* choice) {
    PictureFinder finder;
    walk_frames(fd, start, finder);
    if (finder.chosen < 0) return false;
    PictureReader reader(finder.chosen, choice);
    walk_frames(fd, start, reader);
    return choice->found;
}
