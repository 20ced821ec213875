// libswresample, filtering in 16-bit integers (its S16P internal format): no floating point
// while the music plays, for a CPU without a floating-point unit.
#include "playback/engine/resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "playback/engine/music.h"

struct ResamplerState {
    SwrContext* swr;
};

namespace {
// The filter's length: 12 keeps a 48 kHz track flat to 10 kHz and within 1.5 dB at 18 kHz, its
// distortion some 85 dB below a tone, for about four fifths of what libmad costs decoding an MP3
// on the console's CPU (16 would cost a third more, too much for a 48 kHz Ogg Vorbis track).
constexpr int FILTER_SIZE = 12;
// Input frames the library may hold before it is given more: the rest of what it was given
// comes out first, so that what it holds stays bounded whatever output the caller asks for.
constexpr int64_t HELD_LIMIT = 4 * FILTER_SIZE;
}  // namespace

void Resampler::close_state(ResamplerState* s) {
    if (!s) return;
    swr_free(&s->swr);
    delete s;
}

ResamplerState* Resampler::open_state(int rate, int channels) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swr = nullptr;
    bool ready = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, MUSIC_RATE, &layout, AV_SAMPLE_FMT_S16, rate, 0,
                                     nullptr) == 0 &&
                 av_opt_set_sample_fmt(swr, "internal_sample_fmt", AV_SAMPLE_FMT_S16P, 0) == 0 &&
                 av_opt_set_int(swr, "filter_size", FILTER_SIZE, 0) == 0 && swr_init(swr) == 0;
    av_channel_layout_uninit(&layout);
    if (!ready) {
        swr_free(&swr);
        return nullptr;
    }
    return new ResamplerState{swr};
}

void Resampler::clear_state() {
    // Initialised again with the same settings, the library keeps its filter and drops the samples.
    if (state_) swr_init(state_->swr);
}

void Resampler::convert(const int16_t* in, int* in_frames, int16_t* out, int* out_frames) {
    int feed = swr_get_delay(state_->swr, rate_) > HELD_LIMIT ? 0 : *in_frames;
    const uint8_t* from = reinterpret_cast<const uint8_t*>(in);
    uint8_t* to = reinterpret_cast<uint8_t*>(out);
    // Input of no frames, not none: none would be the end of the stream.
    int made = swr_convert(state_->swr, &to, *out_frames, &from, feed);
    *in_frames = feed;
    *out_frames = made > 0 ? made : 0;
}

int Resampler::held_frames() const {
    return state_ ? static_cast<int>(swr_get_delay(state_->swr, rate_)) + 1 : 0;
}
