// The iTunes tags of MPEG-4 files (M4A, M4B, MP4): the items of moov/udta/meta/ilst, each
// holding its value in a "data" atom. The atoms are walked by their sizes, so the audio (mdat)
// and a cover of many megabytes are passed over by seeking; only the values wanted are read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "library/mp4_atoms.h"
#include "library/tag_formats.h"
#include "library/tag_source.h"

namespace {
// A "data" atom's value follows its type and locale.
constexpr uint64_t DATA_HEADER = 8;

bool starts_with(int fd, uint64_t at, const char* magic) {
    uint8_t b[4];
    return pread(fd, b, 4, static_cast<off_t>(at)) == 4 && memcmp(b, magic, 4) == 0;
}

// The ilst atom of the file, where the items are.
bool find_items(int fd, Mp4Atom* ilst) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
    Mp4Atom moov, udta, meta;
    if (!find_mp4_child(fd, 0, static_cast<uint64_t>(st.st_size), "moov", &moov) ||
        !find_mp4_child(fd, moov.body, moov.end, "udta", &udta) || !find_mp4_child(fd, udta.body, udta.end, "meta", &meta))
        return false;
    // meta carries a version and flags before its children; some writers leave them out.
    uint64_t children = meta.body + (starts_with(fd, meta.body + 4, "hdlr") ? 0 : 4);
    return find_mp4_child(fd, children, meta.end, "ilst", ilst);
}

// The first "data" atom of an item: where its value lies and its length.
bool item_value(int fd, const Mp4Atom& item, uint64_t* at, uint64_t* len) {
    Mp4Atom data;
    if (!find_mp4_child(fd, item.body, item.end, "data", &data) || data.end - data.body < DATA_HEADER) return false;
    *at = data.body + DATA_HEADER;
    *len = data.end - *at;
    return true;
}

bool read_at(int fd, uint64_t at, std::vector<uint8_t>* out, uint64_t len) {
    out->resize(static_cast<size_t>(len));
    return len == 0 || pread(fd, out->data(), static_cast<size_t>(len), static_cast<off_t>(at)) == static_cast<ssize_t>(len);
}
// A freeform item ("----"): its name in a "name" atom (after a version and flags), its value
// in the "data" atom. The ReplayGain values are such items.
void read_freeform(int fd, const Mp4Atom& item, FieldSink* sink) {
    constexpr uint64_t NAME_HEADER = 4;
    Mp4Atom name;
    uint64_t at, len;
    if (!find_mp4_child(fd, item.body, item.end, "name", &name) || name.end - name.body <= NAME_HEADER ||
        name.end - name.body > NAME_HEADER + TAG_TEXT_SIZE || !item_value(fd, item, &at, &len) || len == 0 ||
        len >= TAG_TEXT_SIZE)
        return;
    std::vector<uint8_t> key, value;
    if (!read_at(fd, name.body + NAME_HEADER, &key, name.end - name.body - NAME_HEADER) || !read_at(fd, at, &value, len))
        return;
    char key_text[TAG_TEXT_SIZE], text[TAG_TEXT_SIZE];
    copy_tag_text(key_text, sizeof key_text, key.data(), key.size());
    copy_tag_text(text, sizeof text, value.data(), value.size());
    sink->replay_gain(key_text, text);
}
}  // namespace

bool is_mp4(int fd) { return starts_with(fd, 4, "ftyp"); }

void read_mp4_fields(int fd, FieldSink* sink) {
    Mp4Atom ilst;
    if (!find_items(fd, &ilst)) return;
    TagFields* t = sink->out;
    std::vector<uint8_t> value;
    walk_mp4_atoms(fd, ilst.body, ilst.end, [&](const Mp4Atom& item) {
        char* field = item.is("\251nam")   ? t->title
                      : item.is("\251ART") ? t->artist
                      : item.is("\251alb") ? t->album
                      : item.is("\251cmt") ? t->comment
                                           : nullptr;
        bool year = item.is("\251day"), genre_text = item.is("\251gen"), genre_number = item.is("gnre");
        if (item.is("----")) {
            read_freeform(fd, item, sink);
            return true;
        }
        if (!field && !year && !genre_text && !genre_number) return true;
        uint64_t at, len;
        if (!item_value(fd, item, &at, &len) || len > TEXT_FIELD_MAX || !read_at(fd, at, &value, len)) return true;
        char text[TAG_TEXT_SIZE];
        if (genre_number) {
            // The ID3v1 genre number plus one, in 16 bits.
            if (len != 2) return true;
            snprintf(text, sizeof text, "%u", big_endian(value.data(), 2) - 1);
            sink->genre(text);
            return true;
        }
        copy_tag_text(text, sizeof text, value.data(), value.size());
        if (year) {
            sink->year(text);
        } else if (genre_text) {
            sink->genre(text);
        } else {
            sink->text(field, text);
        }
        return true;
    });
}

bool read_mp4_picture(int fd, PictureChoice* choice) {
    Mp4Atom ilst, covr;
    uint64_t at, len;
    if (!find_items(fd, &ilst) || !find_mp4_child(fd, ilst.body, ilst.end, "covr", &covr) ||
        !item_value(fd, covr, &at, &len) || len == 0 || len > choice->max_bytes)
        return false;
    std::vector<uint8_t> bytes;
    if (!read_at(fd, at, &bytes, len)) return false;
    offer_picture(choice, PictureChoice::FRONT_COVER, bytes.data(), bytes.size());
    return choice->found;
}
