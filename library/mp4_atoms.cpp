/*
 * Reads atom headers at explicit offsets, so the descriptor's own position never moves. A lookup
 * is confined to the body and end its parent's header gave, and the sample count descends that way
 * from moov through each trak to its size table.
 */
#include "library/mp4_atoms.h"

#include <sys/stat.h>
#include <unistd.h>

#include "library/tag_source.h"

bool read_mp4_atom(int fd, uint64_t at, uint64_t end, Mp4Atom* a) {
    uint8_t h[16];
    // The order of tests matters: end - at is unsigned and would wrap to a huge value if at were
    // past end.
    if (at > end || end - at < 8 || pread(fd, h, 8, static_cast<off_t>(at)) != 8) return false;
    uint64_t size = big_endian(h, 4), header = 8;
    if (size == 1) {
        if (end - at < 16 || pread(fd, h + 8, 8, static_cast<off_t>(at + 8)) != 8) return false;
        size = (uint64_t(big_endian(h + 8, 4)) << 32) | big_endian(h + 12, 4);
        header = 16;
    } else if (size == 0) {
        size = end - at;
    }
    // With an 8-byte header at 100 and end at 150, sizes 8 to 50 pass. The lower bound keeps a
    // walk advancing; subtracting avoids overflow in at + size.
    if (size < header || size > end - at) return false;
    memcpy(a->type, h + 4, 4);
    a->body = at + header;
    a->end = at + size;
    return true;
}

bool find_mp4_child(int fd, uint64_t from, uint64_t end, const char* type, Mp4Atom* out) {
    bool found = false;
    walk_mp4_atoms(fd, from, end, [&](const Mp4Atom& a) {
        found = a.is(type);
        if (found) *out = a;
        return !found;
    });
    return found;
}

long long mp4_sample_count(int fd) {
    struct stat st;
    Mp4Atom moov;
    if (fstat(fd, &st) != 0 || st.st_size <= 0 || !find_mp4_child(fd, 0, static_cast<uint64_t>(st.st_size), "moov", &moov))
        return -1;
    long long samples = 0;
    walk_mp4_atoms(fd, moov.body, moov.end, [&](const Mp4Atom& trak) {
        Mp4Atom mdia, minf, stbl, sizes;
        if (!trak.is("trak") || !find_mp4_child(fd, trak.body, trak.end, "mdia", &mdia) ||
            !find_mp4_child(fd, mdia.body, mdia.end, "minf", &minf) ||
            !find_mp4_child(fd, minf.body, minf.end, "stbl", &stbl))
            return true;
        // stsz and stz2 both give the count after a version, flags and four bytes more.
        uint8_t count[4];
        // A track without a readable table adds nothing, so a moov without tracks gives 0, not -1.
        if ((find_mp4_child(fd, stbl.body, stbl.end, "stsz", &sizes) ||
             find_mp4_child(fd, stbl.body, stbl.end, "stz2", &sizes)) &&
            sizes.end - sizes.body >= 12 && pread(fd, count, 4, static_cast<off_t>(sizes.body + 8)) == 4)
            samples += big_endian(count, 4);
        return true;
    });
    return samples;
}
