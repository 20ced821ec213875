// The speexdsp resampler.
#include "playback/engine/resampler.h"

#include <speex/speex_resampler.h>

#include "playback/engine/music.h"

struct ResamplerState {
    SpeexResamplerState* speex;
};

namespace {
// Quality 3 of 10: a 48 kHz track is converted with the aliasing well below what the
// console's output stage shows, at a cost a 200 MHz ARM can carry (see the notes of the
// benchmarks).
constexpr int QUALITY = 3;

// The output starts with the stream's first sample, not with the filter's delay of silence.
void restart(SpeexResamplerState* speex) {
    speex_resampler_reset_mem(speex);
    speex_resampler_skip_zeros(speex);
}
}  // namespace

void Resampler::close_state(ResamplerState* s) {
    if (!s) return;
    speex_resampler_destroy(s->speex);
    delete s;
}

ResamplerState* Resampler::open_state(int rate, int channels) {
    int err = 0;
    SpeexResamplerState* speex = speex_resampler_init(static_cast<spx_uint32_t>(channels), static_cast<spx_uint32_t>(rate),
                                                      MUSIC_RATE, QUALITY, &err);
    if (!speex) return nullptr;
    restart(speex);
    return new ResamplerState{speex};
}

void Resampler::clear_state() {
    if (state_) restart(state_->speex);
}

void Resampler::convert(const int16_t* in, int* in_frames, int16_t* out, int* out_frames) {
    spx_uint32_t in_len = static_cast<spx_uint32_t>(*in_frames);
    spx_uint32_t out_len = static_cast<spx_uint32_t>(*out_frames);
    speex_resampler_process_interleaved_int(state_->speex, in, &in_len, out, &out_len);
    *in_frames = static_cast<int>(in_len);
    *out_frames = static_cast<int>(out_len);
}

int Resampler::held_frames() const { return state_ ? speex_resampler_get_input_latency(state_->speex) : 0; }
