// Ogg Opus through libopusfile: it trims the pre-skip at the start and the end padding the last
// page's granule position names, and applies the header's output gain (the R128 gains of the
// tags are left alone). Opus always decodes at 48 kHz; the engine's resampler takes it to the
// device's rate.
#include <opusfile.h>

#include <algorithm>
#include <climits>

#include "playback/engine/decoder.h"

namespace {
constexpr int OPUS_RATE = 48000;

class OpusFileDecoder : public Decoder {
public:
    ~OpusFileDecoder() override { op_free(file); }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        if (left == 0) return 0;
        if (left > 0) frames = static_cast<int>(std::min<ogg_int64_t>(frames, left));
        // A read returns the samples of one link only; asking for frames x the fewest channels of
        // any link never brings more than `frames` frames, whatever link comes next.
        for (int holes = 0; holes < 64; ++holes) {
            int link = -1;
            int got = op_read(file, out, frames * min_channels, &link);
            if (got == OP_HOLE) continue;  // a gap in the data: go on after it
            if (got <= 0) return 0;
            const OpusHead* head = op_head(file, link);
            if (!head || !playable_format(OPUS_RATE, head->channel_count)) return 0;
            *format = PcmFormat{OPUS_RATE, head->channel_count, ChannelOrder::VORBIS};
            if (left > 0) left -= got;
            return got;
        }
        return 0;
    }

    bool seek(double seconds) override {
        if (!(seconds >= 0 && seconds < INT_MAX)) return false;
        auto sample = static_cast<ogg_int64_t>(seconds * OPUS_RATE);
        if (op_pcm_seek(file, sample) != 0) return false;
        if (length > 0) left = std::max<ogg_int64_t>(0, length - sample);
        return true;
    }

    OggOpusFile* file = nullptr;
    int min_channels = 1;
    // Samples of the source's own length (0: the stream's end decides), and those still to give
    // (-1: no end but the stream's).
    ogg_int64_t length = 0;
    ogg_int64_t left = -1;
};
}  // namespace

Decoder* open_opus(const char* path) {
    int error = 0;
    OggOpusFile* file = op_open_file(path, &error);
    if (!file) return nullptr;
    auto* d = new OpusFileDecoder;
    d->file = file;
    int links = op_link_count(file);
    int fewest = DECODER_MAX_CHANNELS;
    for (int i = 0; i < links; ++i) {
        const OpusHead* head = op_head(file, i);
        if (!head || !playable_format(OPUS_RATE, head->channel_count)) {
            delete d;
            return nullptr;
        }
        fewest = std::min(fewest, head->channel_count);
    }
    d->min_channels = fewest;
    const OpusHead* first = op_head(file, 0);
    if (!first) {
        delete d;
        return nullptr;
    }
    MusicInfo& info = d->info;
    info.sample_rate = OPUS_RATE;
    info.channels = first->channel_count;
    ogg_int64_t total = op_seekable(file) ? op_pcm_total(file, -1) : 0;
    // An encoder that took its source at another rate may count the converted length rounded up,
    // leaving a sample past the source's end (the filter's fade into the silence after it): the
    // halves of one track then join one sample apart. The source's samples, known from its rate,
    // give the length at 48 kHz rounded to the nearest.
    ogg_int64_t source_rate = first->input_sample_rate;
    if (links == 1 && total > 0 && source_rate > 0 && source_rate != OPUS_RATE && source_rate <= 384000) {
        ogg_int64_t source_samples = total * source_rate / OPUS_RATE;
        d->length = std::min(total, (source_samples * OPUS_RATE * 2 + source_rate) / (2 * source_rate));
        d->left = d->length;
    }
    info.length_ms = length_ms_of(d->length > 0 ? d->length : total, OPUS_RATE);
    info.bitrate_kbps = average_kbps(file_bytes(path), info.length_ms);
    return d;
}
