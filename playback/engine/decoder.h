// The one interface every decoder implements, and the opener of each format.
#pragma once

#include <cstdint>
#include <cstdio>

#include "playback/engine/music.h"

// The most channels a decoder delivers; a stream with more is refused.
constexpr int DECODER_MAX_CHANNELS = 8;

// Where the channels of a frame of more than two stand, in the order a format puts them.
enum class ChannelOrder {
    WAVE,    // front left, front right, centre, LFE, back left, back right, side left, side right
    VORBIS,  // front left, centre, front right, then the surrounds, LFE last
};

struct PcmFormat {
    int rate;
    int channels;
    ChannelOrder order = ChannelOrder::WAVE;
};

// An opened file. Closing it is deleting it.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Up to `frames` interleaved signed 16-bit frames into `out` (room for frames x
    // DECODER_MAX_CHANNELS samples), their format in *format: a stream may change it part way.
    // 0 at the end and on any error.
    virtual int read(int16_t* out, int frames, PcmFormat* format) = 0;
    // To `seconds` from the start; false when the stream cannot be positioned there.
    virtual bool seek(double seconds) = 0;
    MusicInfo info{};
};

// Each returns nullptr when the file is not of its format or cannot be decoded.
Decoder* open_mp3(const char* path);
Decoder* open_vorbis(const char* path);
Decoder* open_sndfile(const char* path);  // WAV, FLAC, AIFF and the like
Decoder* open_module(const char* path);   // tracker modules
Decoder* open_opus(const char* path);  // builds with VESPERON_OPUS only
Decoder* open_mp4(const char* path);   // M4A, M4B, MP4 audio: AAC, HE-AAC, ALAC
Decoder* open_adts(const char* path);  // raw AAC in ADTS frames

// A format the engine accepts: one it can convert to the device's.
bool playable_format(int rate, int channels);
// Bytes of the file at `path`, 0 when it cannot be told.
long long file_bytes(const char* path);
// The first byte after the ID3v2 tags at the start of the open file `f` of `size` bytes, where a
// file of any format may carry them; with `footers`, a tag whose header announces a footer is
// taken to end after it, else (as some readers take it) where its size ends.
long long after_id3v2_tags(FILE* f, long long size, bool footers);
// Average kbps of `bytes` over `length_ms`, 0 when the length is unknown.
int average_kbps(long long bytes, long long length_ms);
// Milliseconds of `frames` at `rate`; 0 (unknown) when there are none or a damaged header claims
// more than the clock can show, so that no count a file gives can overflow.
long long length_ms_of(long long frames, int rate);
long long length_ms_of_seconds(double seconds);

// A track of an opened decoder, which it owns from then on; nullptr for none.
Music* music_adopt(Decoder* d);

// The decoder of the file's format: the one its name's extension gives, alone; for an
// extension that names no format, the first that takes it, the formats with strict headers
// tried first. MPEG audio has no header of its own and false frames turn up in almost any
// bytes, so such a file is taken as MPEG audio only when it starts with an ID3v2 tag or a run
// of consistent frames.
Decoder* open_decoder(const char* path);
// Whether the file at `path` starts as MPEG audio does (see open_decoder).
bool starts_like_mpeg_audio(const char* path);
// Whether the file at `path` holds an Ogg stream, at its start or behind ID3v2 tags wherever
// a reader may take them to end.
bool starts_like_ogg(const char* path);
