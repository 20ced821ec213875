// Ogg Vorbis through libvorbisfile. A chained stream may change its rate or channels at a
// link: each read reports the format of the link it came from.
#include <vorbis/vorbisfile.h>

#include "playback/engine/decoder.h"

namespace {
constexpr int HOST_BIG_ENDIAN = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0;

class VorbisDecoder : public Decoder {
public:
    ~VorbisDecoder() override {
        if (opened) ov_clear(&vf);
    }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        for (int holes = 0; holes < 64; ++holes) {
            // One read never returns more than one link's samples, whose format is asked after it.
            vorbis_info* vi = ov_info(&vf, -1);
            if (!vi || !playable_format(static_cast<int>(vi->rate), vi->channels)) return 0;
            int bytes = frames * vi->channels * static_cast<int>(sizeof(int16_t));
            int link = 0;
            long got = ov_read(&vf, reinterpret_cast<char*>(out), bytes, HOST_BIG_ENDIAN, 2, 1, &link);
            if (got == OV_HOLE) continue;  // a gap in the data: go on after it
            if (got <= 0) return 0;
            vi = ov_info(&vf, link);
            if (!vi || !playable_format(static_cast<int>(vi->rate), vi->channels)) return 0;
            *format = PcmFormat{static_cast<int>(vi->rate), vi->channels, ChannelOrder::VORBIS};
            return static_cast<int>(got / (vi->channels * static_cast<long>(sizeof(int16_t))));
        }
        return 0;
    }

    bool seek(double seconds) override { return ov_time_seek(&vf, seconds) == 0; }

    OggVorbis_File vf;
    bool opened = false;
};
}  // namespace

Decoder* open_vorbis(const char* path) {
    auto* d = new VorbisDecoder;
    d->opened = ov_fopen(path, &d->vf) == 0;
    vorbis_info* vi = d->opened ? ov_info(&d->vf, -1) : nullptr;
    if (!vi || !playable_format(static_cast<int>(vi->rate), vi->channels)) {
        delete d;
        return nullptr;
    }
    MusicInfo& info = d->info;
    info.sample_rate = static_cast<int>(vi->rate);
    info.channels = vi->channels;
    double seconds = ov_seekable(&d->vf) ? ov_time_total(&d->vf, -1) : 0.0;
    info.length_ms = length_ms_of_seconds(seconds);
    long nominal = vi->bitrate_nominal > 0 ? vi->bitrate_nominal : ov_bitrate(&d->vf, -1);
    info.bitrate_kbps = nominal > 0 ? static_cast<int>(nominal / 1000) : average_kbps(file_bytes(path), info.length_ms);
    return d;
}
