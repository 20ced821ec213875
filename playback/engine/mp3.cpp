// MPEG audio through libmpg123: it skips ID3v2 tags, resyncs over garbage, reads the
// Xing/Info/VBRI and LAME headers for the exact length and gapless playback, and reports
// format changes inside a stream.
#include <mpg123.h>

#include <cstdio>
#include <mutex>

#include "playback/engine/decoder.h"
#include "playback/engine/mp3_headers.h"

namespace {
class Mp3Decoder : public Decoder {
public:
    explicit Mp3Decoder(mpg123_handle* h) : mh(h) {}
    ~Mp3Decoder() override {
        mpg123_close(mh);
        mpg123_delete(mh);
    }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        for (int tries = 0; tries < 16; ++tries) {
            size_t bytes = static_cast<size_t>(frames) * static_cast<size_t>(channels) * sizeof(int16_t);
            size_t done = 0;
            int err = mpg123_read(mh, reinterpret_cast<unsigned char*>(out), bytes, &done);
            if (err == MPG123_NEW_FORMAT) {
                if (!current_format()) return 0;
                if (done == 0) continue;
            } else if (err != MPG123_OK && done == 0) {
                return 0;
            }
            *format = PcmFormat{rate, channels};
            int got = static_cast<int>(done / (static_cast<size_t>(channels) * sizeof(int16_t)));
            if (got > 0) return got;
        }
        return 0;
    }

    bool seek(double seconds) override {
        off_t sample = static_cast<off_t>(seconds * rate);
        return mpg123_seek(mh, sample, SEEK_SET) >= 0;
    }

    bool current_format() {
        long r = 0;
        int ch = 0, enc = 0;
        if (mpg123_getformat(mh, &r, &ch, &enc) != MPG123_OK || enc != MPG123_ENC_SIGNED_16) return false;
        if (!playable_format(static_cast<int>(r), ch)) return false;
        rate = static_cast<int>(r);
        channels = ch;
        return true;
    }

    mpg123_handle* mh;
    int rate = 0;
    int channels = 0;
};

// The stream facts from the first frames' headers. libmpg123 takes the stream after an Info
// header (which marks a constant rate) for variable, and does not read a VBRI header, which
// some encoders write instead of a Xing header.
bool read_headers(const char* path, Mp3Stream* s) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    bool found = read_mp3_stream(f, file_bytes(path), s);
    fclose(f);
    return found;
}

bool library_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}
}  // namespace

Decoder* open_mp3(const char* path) {
    if (!library_ready()) return nullptr;
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh) return nullptr;
    // Gapless: the encoder's delay and padding that the LAME header names are cut, so that the
    // halves of one piece join without a gap.
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // Signed 16-bit at every rate the format has, so that the stream keeps its own rate and
    // the engine's resampler does the conversion.
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path) != MPG123_OK) {
        mpg123_delete(mh);
        return nullptr;
    }
    auto* d = new Mp3Decoder(mh);
    if (!d->current_format()) {
        delete d;
        return nullptr;
    }
    struct mpg123_frameinfo frame;
    if (mpg123_info(mh, &frame) != MPG123_OK) {
        delete d;
        return nullptr;
    }
    off_t samples = mpg123_length(mh);
    MusicInfo& info = d->info;
    info.sample_rate = d->rate;
    info.channels = d->channels;
    info.length_ms = length_ms_of(samples, d->rate);
    info.vbr = frame.vbr != MPG123_CBR;
    info.bitrate_kbps = frame.bitrate;
    Mp3Stream s;
    if (read_headers(path, &s)) {
        if (s.info_frame == MpegInfoFrame::VBRI && s.frames > 0)
            info.length_ms = length_ms_of(s.frames * s.first.samples, d->rate);
        info.vbr = s.vbr;
        info.bitrate_kbps = s.first.bitrate_kbps;
    }
    if (info.vbr) info.bitrate_kbps = average_kbps(file_bytes(path), info.length_ms);
    return d;
}
