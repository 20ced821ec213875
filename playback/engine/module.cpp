// Tracker modules through libxmp, rendered straight at the device's rate.
#include <xmp.h>

#include "playback/engine/decoder.h"

namespace {
class ModuleDecoder : public Decoder {
public:
    // Undoes the opening in reverse order. The flags tell how far open_module got, so it can
    // delete a half-opened decoder at any step.
    ~ModuleDecoder() override {
        if (!ctx) return;
        if (started) xmp_end_player(ctx);
        if (loaded) xmp_release_module(ctx);
        xmp_free_context(ctx);
    }

    // xmp_play_buffer takes a size in bytes: 1024 stereo frames are 4096.
    int read(int16_t* out, int frames, PcmFormat* format) override {
        // One pass through the song: the end comes when it would loop.
        if (xmp_play_buffer(ctx, out, frames * 2 * static_cast<int>(sizeof(int16_t)), 1) != 0) return 0;
        *format = PcmFormat{MUSIC_RATE, 2};
        return frames;
    }

    // libxmp seeks in milliseconds and answers with a negative number on failure.
    bool seek(double seconds) override { return xmp_seek_time(ctx, static_cast<int>(seconds * 1000.0)) >= 0; }

    xmp_context ctx = nullptr;
    bool loaded = false;
    bool started = false;
};
}  // namespace

Decoder* open_module(const char* path) {
    // Testing first turns away other files before a context is created.
    struct xmp_test_info test;
    if (xmp_test_module(path, &test) != 0) return nullptr;
    auto* d = new ModuleDecoder;
    d->ctx = xmp_create_context();
    if (!d->ctx || xmp_load_module(d->ctx, path) != 0) {
        delete d;
        return nullptr;
    }
    d->loaded = true;
    d->started = xmp_start_player(d->ctx, MUSIC_RATE, 0) == 0;
    if (!d->started) {
        delete d;
        return nullptr;
    }
    // The total time is asked for only after the player has started, as it comes with the player's
    // frame information.
    struct xmp_frame_info frame;
    xmp_get_frame_info(d->ctx, &frame);
    d->info.sample_rate = MUSIC_RATE;
    d->info.channels = 2;
    d->info.length_ms = frame.total_time > 0 ? frame.total_time : 0;
    return d;
}
