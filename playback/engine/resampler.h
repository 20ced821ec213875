// Conversion of one stream's rate to the device's 44.1 kHz. One file per library implements
// it (resampler.cpp on speexdsp, resampler_swr.cpp on libswresample), chosen at build time.
#pragma once

#include <cstdint>

struct ResamplerState;  // the library's own

class Resampler {
public:
    ~Resampler();
    // Ready for interleaved frames of `channels` (1 or 2) at `rate`; false when it cannot be.
    bool setup(int rate, int channels);
    // Forgets what it holds, as after a seek.
    void clear();
    // Converts up to *in_frames frames of `in` into at most *out_frames frames of `out`; both
    // come back as the counts used and made.
    void process(const int16_t* in, int* in_frames, int16_t* out, int* out_frames);
    // Input frames still inside the filter: silence of this length pushes out the stream's end.
    int held_frames() const;
    bool needed() const { return rate_ != 0 && rate_ != 44100; }

private:
    ResamplerState* state_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
};
