// Conversion of one stream's rate to the device's 44.1 kHz. One file per library implements
// it (resampler.cpp on speexdsp, resampler_swr.cpp on libswresample), chosen at build time;
// the keeping of a state across tracks of one rate is shared here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

struct ResamplerState;  // the library's own

class Resampler {
public:
    ~Resampler() { close_state(state_); }
    // Ready for interleaved frames of `channels` (1 or 2) at `rate`; false when it cannot be. A
    // state already made for that rate and those channels is kept and cleared.
    bool setup(int rate, int channels) {
        if (rate == rate_ && channels == channels_ && state_) {
            clear();
            return true;
        }
        close_state(state_);
        state_ = nullptr;
        taken_ = made_ = 0;
        rate_ = rate;
        channels_ = channels;
        if (!needed()) return true;
        state_ = open_state(rate, channels);
        if (!state_) rate_ = channels_ = 0;
        return state_ != nullptr;
    }
    // Forgets what it holds, as after a seek.
    void clear() {
        taken_ = made_ = 0;
        clear_state();
    }
    // Converts up to *in_frames frames of `in` into at most *out_frames frames of `out`; both
    // come back as the counts used and made.
    void process(const int16_t* in, int* in_frames, int16_t* out, int* out_frames) {
        convert(in, in_frames, out, out_frames);
        taken_ += *in_frames;
        made_ += *out_frames;
    }
    // Input frames still inside the filter: silence of this length pushes out the stream's end.
    int held_frames() const;
    // Output frames still owed for the input taken, at the device's rate: what the filter may
    // give beyond them, as the silence that pushes out the end goes through, is no part of it.
    long long owed_frames() const {
        return rate_ > 0 ? std::max(0LL, (taken_ * 44100 + rate_ / 2) / rate_ - made_) : 0;
    }
    bool needed() const { return rate_ != 0 && rate_ != 44100; }
    // Trades states with another: a stream that goes on in another track keeps its filter.
    void swap(Resampler& other) {
        std::swap(state_, other.state_);
        std::swap(rate_, other.rate_);
        std::swap(channels_, other.channels_);
        std::swap(taken_, other.taken_);
        std::swap(made_, other.made_);
    }

private:
    // The library's side: a state converting `rate` to the device's, ready for a stream's first
    // sample, or null when it cannot be made; and its end (nothing for null); the emptying of a
    // state, and the conversion.
    static ResamplerState* open_state(int rate, int channels);
    static void close_state(ResamplerState* state);
    void clear_state();
    void convert(const int16_t* in, int* in_frames, int16_t* out, int* out_frames);

    ResamplerState* state_ = nullptr;
    int rate_ = 0;
    int channels_ = 0;
    long long taken_ = 0;  // input frames since the state was cleared
    long long made_ = 0;   // output frames since then
};
