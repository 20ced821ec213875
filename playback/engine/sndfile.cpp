// WAV, FLAC, AIFF and the other sampled formats of libsndfile. Its MPEG and Ogg readers are
// left to the decoders made for those formats, which tell more of the stream.
#include <sndfile.h>

#include "playback/engine/decoder.h"

namespace {
class SndfileDecoder : public Decoder {
public:
    ~SndfileDecoder() override {
        if (file) sf_close(file);
    }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        sf_count_t got = sf_readf_short(file, out, frames);
        if (got <= 0) return 0;
        *format = PcmFormat{rate, channels};
        return static_cast<int>(got);
    }

    bool seek(double seconds) override {
        sf_count_t frame = static_cast<sf_count_t>(seconds * rate);
        return sf_seek(file, frame, SEEK_SET) >= 0;
    }

    SNDFILE* file = nullptr;
    int rate = 0;
    int channels = 0;
};
}  // namespace

Decoder* open_sndfile(const char* path) {
    // Ogg is never handed to libsndfile: its Vorbis calls would reach Tremor's functions of the
    // same names in a program built with the integer decoders.
    if (starts_like_ogg(path)) return nullptr;
    SF_INFO sf{};
    SNDFILE* file = sf_open(path, SFM_READ, &sf);
    if (!file) return nullptr;
    int major = sf.format & SF_FORMAT_TYPEMASK;
    bool elsewhere = major == SF_FORMAT_OGG;
#ifdef SF_FORMAT_MPEG
    elsewhere = elsewhere || major == SF_FORMAT_MPEG;
#endif
    if (elsewhere || !playable_format(sf.samplerate, sf.channels) || sf.frames <= 0) {
        sf_close(file);
        return nullptr;
    }
    auto* d = new SndfileDecoder;
    d->file = file;
    d->rate = sf.samplerate;
    d->channels = sf.channels;
    MusicInfo& info = d->info;
    info.sample_rate = sf.samplerate;
    info.channels = sf.channels;
    info.length_ms = length_ms_of(sf.frames, sf.samplerate);
    int byterate = sf_current_byterate(file);
    info.bitrate_kbps = byterate > 0 ? byterate * 8 / 1000 : average_kbps(file_bytes(path), info.length_ms);
    return d;
}
