// What the start and end of an MPEG audio file tell of its stream, read without decoding it:
// where the frames lie between the tags, the first frame's format, and the Xing/Info, LAME or
// VBRI header an encoder may have put in a frame of its own before the music.
#pragma once

#include <cstdio>

struct MpegFrameHeader {
    int version;  // 1 (MPEG-1), 2 (MPEG-2) or 25 (MPEG-2.5)
    int layer;    // 1 to 3
    int bitrate_kbps;
    int sample_rate;
    int channels;
    int samples;  // per channel in one frame
    int bytes;    // of the whole frame, its header included
    bool crc;     // a checksum follows the header
};

// The four bytes at `p` as a frame header; false when they are none. Free-format frames, whose
// size no header tells, count as none.
bool parse_mpeg_header(const unsigned char* p, MpegFrameHeader* h);

enum class MpegInfoFrame { NONE, XING, INFO, VBRI };

// Most entries of a VBRI seek table that are kept; a longer one is not used.
constexpr int VBRI_TABLE_CAPACITY = 512;

struct Mp3Stream {
    long long audio_start;  // the first frame, the header frame when there is one
    long long music_start;  // the first frame that holds music
    long long audio_end;    // where the frames end: before an ID3v1 or APEv2 tag at the end
    MpegFrameHeader first;  // of the first frame that holds music
    MpegInfoFrame info_frame;
    long long frames;        // frames of music a header counts; 0 when none does
    long long stream_bytes;  // bytes of the stream a header counts; 0 when none does
    bool vbr;                // the frames change their bit rate
    bool has_toc;
    unsigned char toc[100];  // Xing: per cent of the time to 256ths of stream_bytes
    // VBRI: bytes of each run of vbri_frames_per_entry frames.
    int vbri_entries;
    int vbri_frames_per_entry;
    long long vbri_table[VBRI_TABLE_CAPACITY];
    // From a LAME header: samples the encoder put before the music and after it; -1 when none.
    int encoder_delay;
    int encoder_padding;
};

// Reads the stream facts of the open file `f` of `file_size` bytes; false when no run of
// frames starts within the first bytes after the ID3v2 tags.
bool read_mp3_stream(FILE* f, long long file_size, Mp3Stream* s);

// Samples a decoder delivers before the first sample of the encoder's input: the LAME
// header's delay plus the decoder's own of 529; 0 without a LAME header.
long long mp3_leading_samples(const Mp3Stream& s);
// Samples of music per channel, without the encoder's delay and padding; 0 when unknown.
long long mp3_length_samples(const Mp3Stream& s);
// Byte where frame `frame` of the music starts, near enough to resynchronise there: from the
// Xing or VBRI table, the constant frame size, or the average one.
long long mp3_frame_offset(const Mp3Stream& s, long long frame);

// Where frames of the music start, learnt by walking the frame headers: the offset of every
// stride-th frame, so that a later walk starts near where it goes. When the table is full every
// other entry is dropped and the stride doubles.
constexpr int MP3_FRAME_INDEX_CAPACITY = 2048;
struct Mp3FrameIndex {
    long long offsets[MP3_FRAME_INDEX_CAPACITY];  // of frames 0, stride, 2 x stride...
    int count = 0;
    long long stride = 16;
};

// Byte where frame `frame` of the music starts, counted header by header from the nearest frame
// the index knows (it learns those passed on the way), the same frames a decoder counts: exact,
// where an estimate from the headers may be seconds away. -1 when the frames cannot be walked
// that far (the stream ends first, or damage where no frame follows).
long long mp3_find_frame(FILE* f, const Mp3Stream& s, Mp3FrameIndex* index, long long frame);
