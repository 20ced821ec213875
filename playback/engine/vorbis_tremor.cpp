// Ogg Vorbis through Tremor, the fixed-point Vorbis decoder, for a CPU without a floating-point
// unit. A chained stream may change its rate or channels at a link: each read reports the
// format of the link it came from.
#include <tremor/ivorbisfile.h>

#include <cstdio>

#include "playback/engine/decoder.h"

namespace {
// The stdio calls with 64-bit offsets, so that a file past 2 GiB is read on a 32-bit machine.
size_t read_file(void* ptr, size_t size, size_t count, void* f) { return fread(ptr, size, count, static_cast<FILE*>(f)); }
int seek_file(void* f, ogg_int64_t offset, int whence) {
    return fseeko(static_cast<FILE*>(f), static_cast<off_t>(offset), whence);
}
int close_file(void* f) { return fclose(static_cast<FILE*>(f)); }
long tell_file(void* f) { return static_cast<long>(ftello(static_cast<FILE*>(f))); }

class TremorDecoder : public Decoder {
public:
    ~TremorDecoder() override {
        if (opened) ov_clear(&vf);
    }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        for (int holes = 0; holes < 64; ++holes) {
            // One read never returns more than one link's samples, whose format is asked after it.
            vorbis_info* vi = ov_info(&vf, -1);
            if (!vi || !playable_format(static_cast<int>(vi->rate), vi->channels)) return 0;
            int bytes = frames * vi->channels * static_cast<int>(sizeof(int16_t));
            int link = 0;
            long got = ov_read(&vf, reinterpret_cast<char*>(out), bytes, &link);
            if (got == OV_HOLE) continue;  // a gap in the data: go on after it
            if (got <= 0) return 0;
            vi = ov_info(&vf, link);
            if (!vi || !playable_format(static_cast<int>(vi->rate), vi->channels)) return 0;
            *format = PcmFormat{static_cast<int>(vi->rate), vi->channels, ChannelOrder::VORBIS};
            return static_cast<int>(got / (vi->channels * static_cast<long>(sizeof(int16_t))));
        }
        return 0;
    }

    bool seek(double seconds) override { return ov_time_seek(&vf, static_cast<ogg_int64_t>(seconds * 1000.0)) == 0; }

    OggVorbis_File vf;
    bool opened = false;
};
}  // namespace

Decoder* open_vorbis(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    auto* d = new TremorDecoder;
    d->opened = ov_open_callbacks(f, &d->vf, nullptr, 0, ov_callbacks{read_file, seek_file, close_file, tell_file}) == 0;
    if (!d->opened) fclose(f);
    vorbis_info* vi = d->opened ? ov_info(&d->vf, -1) : nullptr;
    if (!vi || !playable_format(static_cast<int>(vi->rate), vi->channels)) {
        delete d;
        return nullptr;
    }
    MusicInfo& info = d->info;
    info.sample_rate = static_cast<int>(vi->rate);
    info.channels = vi->channels;
    // Milliseconds, as Tremor counts time.
    info.length_ms = ov_seekable(&d->vf) ? length_ms_of(ov_time_total(&d->vf, -1), 1000) : 0;
    long nominal = vi->bitrate_nominal > 0 ? vi->bitrate_nominal : ov_bitrate(&d->vf, -1);
    info.bitrate_kbps = nominal > 0 ? static_cast<int>(nominal / 1000) : average_kbps(file_bytes(path), info.length_ms);
    return d;
}
