// The tag formats behind library/tags.h, each read from an open file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "library/tags.h"

// Copies n bytes of text to dst (cap bytes) as UTF-8, cut between characters: valid UTF-8 as it
// is, anything else taken as Latin-1. The text ends at a zero byte.
void copy_tag_text(char* dst, size_t cap, const uint8_t* text, size_t n);
void latin1_to_utf8(char* dst, size_t cap, const uint8_t* text, size_t n);

// Where the fields of a tag go. Texts arrive as UTF-8.
struct FieldSink {
    TagFields* out;
    bool any = false;
    bool comment_set = false;
    void text(char* field, const char* value);
    void year(const char* value);
    void genre(const char* value);
    // A value under a ReplayGain key ("REPLAYGAIN_TRACK_GAIN", "replaygain_album_peak": any
    // case), as text: "-7.25 dB", "0.988".
    void replay_gain(const char* key, const char* value);
    // An Opus R128_TRACK_GAIN or R128_ALBUM_GAIN: Q7.8 dB towards -23 LUFS.
    void r128_gain(const char* key, const char* value);
    // A gain in hundredths of a dB, for the album or the track; the first one found is kept.
    void gain(bool album, long long hundredths);
};

// A picture chosen among several: the front cover, else the first. A chosen picture larger
// than max_bytes is not taken.
struct PictureChoice {
    static constexpr uint32_t FRONT_COVER = 3;
    size_t max_bytes;
    std::vector<uint8_t>* bytes;
    bool decided = false;  // a picture was chosen (found tells whether it was taken)
    bool found = false;
    bool front = false;
};
// Offers a picture of the given type to the choice.
void offer_picture(PictureChoice* choice, uint32_t type, const uint8_t* data, size_t n);
// Room for a picture's MIME type and description beside the picture itself.
constexpr size_t PICTURE_HEADER_MAX = 64 * 1024;
// Text fields larger than this are passed over rather than read.
constexpr uint32_t TEXT_FIELD_MAX = 64 * 1024;

// Size of the ID3v2 tag at the start of the file (header, footer included), 0 when none.
uint64_t id3v2_tag_size(int fd);
// Where the file's ID3v2 tag starts: at the front, else appended at the end (before an ID3v1
// block or instead of it). False when it has neither.
bool id3v2_tag_at(int fd, uint64_t* start);
void read_id3v2_fields(int fd, uint64_t start, FieldSink* sink);
bool read_id3v2_picture(int fd, uint64_t start, PictureChoice* choice);

// FLAC metadata blocks from `start` (where "fLaC" stands) or an Ogg Vorbis or Opus stream from
// its first page at `start`.
bool is_flac_at(int fd, uint64_t start);
bool is_ogg_at(int fd, uint64_t start);
void read_flac_fields(int fd, uint64_t start, FieldSink* sink);
bool read_flac_picture(int fd, uint64_t start, PictureChoice* choice);
void read_ogg_fields(int fd, uint64_t start, FieldSink* sink);
bool read_ogg_picture(int fd, uint64_t start, PictureChoice* choice);
// The iTunes tags of an MPEG-4 file (one whose first atom is "ftyp").
bool is_mp4(int fd);
void read_mp4_fields(int fd, FieldSink* sink);
bool read_mp4_picture(int fd, PictureChoice* choice);
// Parses a FLAC PICTURE block's body (also the content of an Ogg METADATA_BLOCK_PICTURE),
// offering its data to the choice.
void offer_flac_picture(const uint8_t* block, size_t len, PictureChoice* choice);
