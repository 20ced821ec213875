// Tags besides ID3v1: ID3v2 (2.2, 2.3 and 2.4) at the start of a file, or a 2.4 tag appended at
// its end, the Vorbis comments of FLAC, Ogg Vorbis and Ogg Opus files and the iTunes tags of
// MPEG-4 files, read for the fields an ID3v1 tag gives, and the pictures they carry. Only the frames and blocks needed are read; the others are passed over by seeking, so
// a large picture in a tag costs nothing when the texts are wanted.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t TAG_TEXT_SIZE = 256;

// The loudness values taggers write for a track and for its album: a gain in hundredths of a dB
// that brings it to a common loudness, and the largest sample it holds, linear, 65536 being full
// scale (0 when the tag gives none).
struct ReplayGain {
    bool has_track, has_album;
    int track_gain, album_gain;
    uint32_t track_peak, album_peak;
};

// The texts are UTF-8 (converted from the tag's own encoding), each cut whole characters short
// of its buffer; a field the tag lacks is empty.
struct TagFields {
    char title[TAG_TEXT_SIZE];
    char artist[TAG_TEXT_SIZE];
    char album[TAG_TEXT_SIZE];
    char year[5];  // the first four characters of the date
    char comment[TAG_TEXT_SIZE];
    int genre;  // index into genre_names, -1 when none or a name the table does not hold
    char genre_name[TAG_TEXT_SIZE];  // a genre given as a name the table does not hold
    bool has_genre() const { return genre >= 0 || genre_name[0]; }
    // Not counted as a field: a file that holds only these shows its name.
    ReplayGain replay_gain;
};

// Reads the ID3v2 tag or the Vorbis comments of a music file. False when it carries none, or
// none of the fields.
bool read_tags(const char* path, TagFields* out);
// The same from a file already open for reading.
bool read_tags_of(int fd, TagFields* out);

// Reads the picture embedded in a music file: the front cover of an ID3v2 APIC/PIC frame or a FLAC
// PICTURE block (else the first picture), or the cover atom of an MPEG-4 file, reading only that
// frame. False when there is none or it is
// larger than max_bytes.
bool read_embedded_picture(const char* path, std::vector<uint8_t>* bytes, size_t max_bytes);

// The genre_names index of a genre text: "(17)", "17", "(17)Rock" or a name of the table in any
// case; -1 for anything else.
int genre_index(const char* text);
