// The atoms (boxes) of MPEG-4 files, walked by their sizes with positioned reads: the audio and
// a large cover are passed over, never read, and nothing grows with the file.
#pragma once

#include <cstdint>
#include <cstring>

// Atoms looked at on one level: real files hold a few dozen; this only bounds a damaged file.
constexpr int MP4_ATOM_LIMIT = 4096;

struct Mp4Atom {
    char type[4];
    uint64_t body, end;
    bool is(const char* t) const { return memcmp(type, t, 4) == 0; }
};

// The atom whose header starts at `at`, lying wholly before `end`. A size of 0 runs to `end`,
// a size of 1 is followed by a 64-bit one.
bool read_mp4_atom(int fd, uint64_t at, uint64_t end, Mp4Atom* a);

// Calls visit(atom) for each atom in [from, end) until it returns false.
template <class Visit>
void walk_mp4_atoms(int fd, uint64_t from, uint64_t end, Visit visit) {
    Mp4Atom a;
    uint64_t at = from;
    for (int i = 0; i < MP4_ATOM_LIMIT && read_mp4_atom(fd, at, end, &a); ++i) {
        if (!visit(a)) return;
        at = a.end;
    }
}

bool find_mp4_child(int fd, uint64_t from, uint64_t end, const char* type, Mp4Atom* out);

// The samples (packets) the sample tables of every track of the file count, from the headers of
// their size tables alone: what a demuxer's index of the file will hold. -1 when the file has no
// readable moov.
long long mp4_sample_count(int fd);
