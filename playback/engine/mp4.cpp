// MPEG-4 audio files (M4A, M4B, MP4: AAC-LC, HE-AAC, ALAC) and raw ADTS AAC through FFmpeg's
// libavformat and libavcodec. The demuxer skips the encoder delay at the start that the file's
// edit list or its iTunes gapless comment (iTunSMPB) names; the padding at the end is left out
// here, after the comment's sample count or the length the edit list gives. Every decoder sample
// format becomes interleaved signed 16-bit here.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "library/mp4_atoms.h"
#include "playback/engine/decoder.h"

namespace {
// Packets that fail to decode in a row before the stream counts as ended.
constexpr int BAD_PACKET_LIMIT = 64;
// Packets read (of any stream) within one read before it gives up.
constexpr int PACKET_LIMIT = 4096;
// Samples decoded and dropped before the second a seek asks for: two AAC packets.
constexpr int64_t SEEK_PREROLL_SAMPLES = 2048;

// How the demuxer indexes a file: every packet's place, with the edit list applied to the index
// (exact at both ends); the same with only the start's edit applied (the encoder's delay is still
// skipped, the end is cut from the track's length), half the memory; or not at all.
enum class IndexMode { EXACT, PLAIN, REFUSED };

#if VESPERON_INTEGER_AUDIO
// The console's memory: a file's index may take INDEX_BUDGET of heap at its peak, half of the
// 24 MB the whole player has. The most measured per packet (sample table entry) while
// libavformat opens a file: 76 bytes when it applies the edit list to its index (the index, the
// sample sizes and the index's fixed-up copy), 29 without. At 44.1 kHz, AAC-LC then opens
// exactly up to about 64 minutes and plainly up to about 2.8 hours (HE-AAC twice, ALAC four
// times as long); a longer file is refused as one that cannot be played, before libavformat
// reads it.
constexpr long long INDEX_BUDGET = 12LL << 20;
constexpr long long EXACT_INDEX_BYTES = 76;
constexpr long long PLAIN_INDEX_BYTES = 29;

IndexMode index_mode(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IndexMode::EXACT;  // libavformat tells what is wrong
    long long packets = mp4_sample_count(fd);
    close(fd);
    if (packets * EXACT_INDEX_BYTES <= INDEX_BUDGET) return IndexMode::EXACT;
    return packets * PLAIN_INDEX_BYTES <= INDEX_BUDGET ? IndexMode::PLAIN : IndexMode::REFUSED;
}
#else
IndexMode index_mode(const char*) { return IndexMode::EXACT; }
#endif

// FFmpeg, and the hundred and more libraries it is linked with, are loaded at the first MPEG-4
// file rather than at start: the player starts without them, and where they are missing such a
// file is passed over like any other it cannot open.
#define FFMPEG_FUNCTIONS(X) \
    X(av_dict_free) \
    X(av_dict_get) \
    X(av_dict_set) \
    X(av_find_best_stream) \
    X(av_find_input_format) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_unref) \
    X(av_get_bytes_per_sample) \
    X(av_get_packed_sample_fmt) \
    X(av_log_set_level) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_unref) \
    X(av_read_frame) \
    X(av_rescale_q) \
    X(av_sample_fmt_is_planar) \
    X(av_seek_frame) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_find_decoder_by_name) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_send_packet) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_open_input)

struct Ffmpeg {
#define DECLARE_FUNCTION(name) decltype(&::name) name = nullptr;
    FFMPEG_FUNCTIONS(DECLARE_FUNCTION)
#undef DECLARE_FUNCTION
};
Ffmpeg ff;

// Each library by the version its headers here describe, so that the structures agree.
bool load_ffmpeg() {
    static const bool loaded = [] {
        void* libs[] = {dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
                        dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL),
                        dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL)};
        for (void* lib : libs)
            if (!lib) return false;
        auto find = [&libs](const char* name) -> void* {
            for (void* lib : libs)
                if (void* f = dlsym(lib, name)) return f;
            return nullptr;
        };
#define LOAD_FUNCTION(name) \
    if (!(ff.name = reinterpret_cast<decltype(ff.name)>(find(#name)))) return false;
        FFMPEG_FUNCTIONS(LOAD_FUNCTION)
#undef LOAD_FUNCTION
        ff.av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    return loaded;
}

int16_t clamp16(long v) { return static_cast<int16_t>(std::max(-32768L, std::min(32767L, v))); }

// One sample of a packed format at `p`, as signed 16-bit.
inline int16_t sample_value(AVSampleFormat packed, const uint8_t* p) {
    switch (packed) {
        case AV_SAMPLE_FMT_U8: return static_cast<int16_t>((*p - 128) * 256);
        case AV_SAMPLE_FMT_S16: {
            int16_t v;
            memcpy(&v, p, sizeof v);
            return v;
        }
        case AV_SAMPLE_FMT_S32: {
            int32_t v;
            memcpy(&v, p, sizeof v);
            return static_cast<int16_t>(v >> 16);
        }
        case AV_SAMPLE_FMT_S64: {
            int64_t v;
            memcpy(&v, p, sizeof v);
            return static_cast<int16_t>(v >> 48);
        }
        case AV_SAMPLE_FMT_FLT: {
            float v;
            memcpy(&v, p, sizeof v);
            return std::isfinite(v) ? clamp16(lrintf(std::max(-2.0f, std::min(2.0f, v)) * 32768.0f)) : 0;
        }
        case AV_SAMPLE_FMT_DBL: {
            double v;
            memcpy(&v, p, sizeof v);
            return std::isfinite(v) ? clamp16(lrint(std::max(-2.0, std::min(2.0, v)) * 32768.0)) : 0;
        }
        default: return 0;
    }
}

// Samples [from, from + n) of every channel of a decoded frame, interleaved as signed 16-bit into
// `out`. The frame's layout is asked of the library once per call, not once per sample: on the
// console's CPU those calls cost more than decoding ALAC.
void copy_samples(const AVFrame* f, int channels, int from, int n, int16_t* out) {
    auto fmt = static_cast<AVSampleFormat>(f->format);
    bool planar = ff.av_sample_fmt_is_planar(fmt);
    size_t bytes = static_cast<size_t>(ff.av_get_bytes_per_sample(fmt));
    AVSampleFormat packed = ff.av_get_packed_sample_fmt(fmt);
    size_t step = planar ? bytes : bytes * static_cast<size_t>(channels);
    for (int c = 0; c < channels; ++c) {
        const uint8_t* p = planar ? f->extended_data[c] + static_cast<size_t>(from) * bytes
                                  : f->extended_data[0] + (static_cast<size_t>(from) * channels + c) * bytes;
        for (int i = 0; i < n; ++i, p += step) out[i * channels + c] = sample_value(packed, p);
    }
}

bool known_sample_format(int format) {
    switch (ff.av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S64:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL: return true;
        default: return false;
    }
}

// Samples the iTunes gapless comment " 00000000 <delay> <padding> <samples> ..." (hexadecimal)
// gives, 0 when there is none.
int64_t itunes_gapless_samples(const AVDictionary* metadata) {
    const AVDictionaryEntry* e = ff.av_dict_get(metadata, "iTunSMPB", nullptr, 0);
    unsigned zero = 0, delay = 0, padding = 0;
    uint64_t total = 0;
    if (!e || sscanf(e->value, " %x %x %x %" SCNx64, &zero, &delay, &padding, &total) != 4) return 0;
    return static_cast<int64_t>(std::min<uint64_t>(total, INT64_MAX / 2));
}

class AvDecoder : public Decoder {
public:
    ~AvDecoder() override {
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&container);
    }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        if (end_left == 0) return 0;
        if (frame_left() == 0 && !next_heard_frame()) return 0;
        int channels = frame->ch_layout.nb_channels;
        int n = std::min(frame_left(), frames);
        if (end_left > 0) n = static_cast<int>(std::min<int64_t>(n, end_left));
        copy_samples(frame, channels, frame_pos, n, out);
        frame_pos += n;
        if (end_left > 0) end_left -= n;
        *format = PcmFormat{frame->sample_rate, channels};
        return n;
    }

    bool seek(double seconds) override {
        if (!(seconds >= 0 && seconds < INT_MAX)) return false;
        const AVStream* st = container->streams[stream];
        int64_t sample = static_cast<int64_t>(seconds * frame_rate);
        // A packet or two before the second: the first decoded after a jump lacks the overlap of
        // the one before it, and is dropped with the rest up to the second. Near the start that
        // is before the first sample heard: the demuxer then goes to the stream's first packet,
        // the encoder's delay, whose skipping it sets up again.
        int64_t from = sample - SEEK_PREROLL_SAMPLES;
        int64_t ts = origin + ff.av_rescale_q(from, AVRational{1, frame_rate}, st->time_base);
        if (ff.av_seek_frame(container, stream, ts, AVSEEK_FLAG_BACKWARD) < 0) return false;
        ff.avcodec_flush_buffers(codec);
        ff.av_frame_unref(frame);
        frame_pos = 0;
        draining = false;
        bad_packets = 0;
        heard_from = sample;
        if (end_samples > 0) end_left = std::max<int64_t>(0, end_samples - sample);
        return true;
    }

    // The next frame with something to hear: after a seek, the samples before the second asked
    // are passed over, counted from the frame's own time.
    bool next_heard_frame() {
        while (next_frame()) {
            if (heard_from < 0) return true;
            int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                heard_from = -1;
                return true;
            }
            int64_t start = ff.av_rescale_q(pts - origin, container->streams[stream]->time_base, AVRational{1, frame_rate});
            if (start + frame->nb_samples > heard_from) {
                frame_pos = static_cast<int>(std::max<int64_t>(0, heard_from - start));
                heard_from = -1;
                return true;
            }
        }
        return false;
    }

    // Decodes the next frame into `frame`; false at the end or on an error that ends the stream.
    bool next_frame() {
        ff.av_frame_unref(frame);
        frame_pos = 0;
        for (int packets = 0; packets < PACKET_LIMIT;) {
            int got = ff.avcodec_receive_frame(codec, frame);
            if (got == 0) {
                if (frame->nb_samples <= 0 || !playable_format(frame->sample_rate, frame->ch_layout.nb_channels) ||
                    !known_sample_format(frame->format) || !frame->extended_data) {
                    ff.av_frame_unref(frame);
                    return false;
                }
                return true;
            }
            if (got != AVERROR(EAGAIN) || draining) return false;
            int r = ff.av_read_frame(container, packet);
            ++packets;
            if (r < 0) {
                // The end: what the decoder holds comes out, then it reports its end.
                draining = true;
                ff.avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) {
                if (first_packet_pts == AV_NOPTS_VALUE) first_packet_pts = packet->pts;
                int sent = ff.avcodec_send_packet(codec, packet);
                bad_packets = sent < 0 && sent != AVERROR(EAGAIN) ? bad_packets + 1 : 0;
            }
            ff.av_packet_unref(packet);
            if (bad_packets > BAD_PACKET_LIMIT) return false;
        }
        return false;
    }

    int frame_left() const { return frame->nb_samples > frame_pos ? frame->nb_samples - frame_pos : 0; }

    AVFormatContext* container = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int frame_pos = 0;
    bool draining = false;
    int bad_packets = 0;
    int frame_rate = 0;
    // The time, in the stream's units, of the first sample heard from the start; and the sample
    // a seek asked for, until a frame reaches it (-1: none pending).
    int64_t origin = 0;
    int64_t heard_from = -1;
    // Before the first sample heard when the demuxer leaves the encoder's delay to the decoder.
    int64_t first_packet_pts = AV_NOPTS_VALUE;
    // The samples of the stream without the padding at its end (0: unknown), and those still to
    // give before that end (-1: no end but the stream's).
    int64_t end_samples = 0;
    int64_t end_left = -1;
};

const AVCodec* decoder_for(AVCodecID id) {
#if VESPERON_CONSOLE
    // The console has no FPU: FFmpeg's fixed-point AAC decoder keeps it in integers.
    if (id == AV_CODEC_ID_AAC)
        if (const AVCodec* fixed = ff.avcodec_find_decoder_by_name("aac_fixed")) return fixed;
#endif
    return ff.avcodec_find_decoder(id);
}

// Opens `path` with the named demuxer only, as a local file (a name is never taken as a URL).
Decoder* open_with(const char* path, const char* demuxer) {
    bool adts = strcmp(demuxer, "aac") == 0;
    IndexMode mode = adts ? IndexMode::EXACT : index_mode(path);
    if (mode == IndexMode::REFUSED || !load_ffmpeg()) return nullptr;
    const AVInputFormat* input = ff.av_find_input_format(demuxer);
    if (!input) return nullptr;
    auto* d = new AvDecoder;
    AVDictionary* options = nullptr;
    ff.av_dict_set(&options, "protocol_whitelist", "file", 0);
    if (mode == IndexMode::PLAIN) ff.av_dict_set(&options, "advanced_editlist", "0", 0);
    std::string url = std::string("file:") + path;
    int opened = ff.avformat_open_input(&d->container, url.c_str(), input, &options);
    ff.av_dict_free(&options);
    if (opened < 0) {
        d->container = nullptr;
        delete d;
        return nullptr;
    }
    AVFormatContext* c = d->container;
    // A raw ADTS stream tells its length only through an estimate from its frames.
    if (adts && ff.avformat_find_stream_info(c, nullptr) < 0) {
        delete d;
        return nullptr;
    }
    d->stream = ff.av_find_best_stream(c, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d->stream < 0) {
        delete d;
        return nullptr;
    }
    for (unsigned i = 0; i < c->nb_streams; ++i)
        if (static_cast<int>(i) != d->stream) c->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = c->streams[d->stream];
    const AVCodec* codec = decoder_for(st->codecpar->codec_id);
    d->codec = codec ? ff.avcodec_alloc_context3(codec) : nullptr;
    d->packet = ff.av_packet_alloc();
    d->frame = ff.av_frame_alloc();
    if (!d->codec || !d->packet || !d->frame || ff.avcodec_parameters_to_context(d->codec, st->codecpar) < 0) {
        delete d;
        return nullptr;
    }
    d->codec->thread_count = 1;
    // The decoder moves a frame's time past the samples it skips at the start only in these units.
    d->codec->pkt_timebase = st->time_base;
    if (ff.avcodec_open2(d->codec, codec, nullptr) < 0) {
        delete d;
        return nullptr;
    }
    // The first frame tells the true format (HE-AAC doubles the rate its header gives).
    if (!d->next_frame()) {
        delete d;
        return nullptr;
    }
    d->frame_rate = d->frame->sample_rate;
    int64_t first_pts = d->frame->pts != AV_NOPTS_VALUE ? d->frame->pts : d->frame->best_effort_timestamp;
    d->origin = first_pts != AV_NOPTS_VALUE ? first_pts : 0;
    MusicInfo& info = d->info;
    info.sample_rate = d->frame->sample_rate;
    info.channels = d->frame->ch_layout.nb_channels;
    double seconds = st->duration > 0 ? static_cast<double>(st->duration) * av_q2d(st->time_base)
                     : c->duration > 0 ? static_cast<double>(c->duration) / AV_TIME_BASE
                                       : 0.0;
    // The gapless comment counts the samples at the output rate, without the encoder's delay
    // (which the demuxer skips); else an MPEG-4 file's length is exact. A raw ADTS stream's
    // length is an estimate from its first frames and is not trusted to cut anything.
    if (int64_t samples = itunes_gapless_samples(c->metadata)) {
        d->end_samples = samples;
        seconds = static_cast<double>(samples) / d->frame_rate;
    } else if (!adts && st->duration > 0) {
        // Indexed plainly, the track's length still counts the encoder's delay, which its first
        // packet's time lies before the start by.
        if (mode == IndexMode::PLAIN && d->first_packet_pts != AV_NOPTS_VALUE && d->first_packet_pts < 0)
            seconds += static_cast<double>(d->first_packet_pts) * av_q2d(st->time_base);
        d->end_samples = llrint(seconds * d->frame_rate);
    }
    d->end_left = d->end_samples > 0 ? d->end_samples : -1;
    info.length_ms = length_ms_of_seconds(seconds);
    int64_t bit_rate = st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate : c->bit_rate;
    info.bitrate_kbps = bit_rate > 0 ? static_cast<int>(std::min<int64_t>(bit_rate / 1000, INT_MAX))
                                     : average_kbps(file_bytes(path), info.length_ms);
    return d;
}
}  // namespace

Decoder* open_mp4(const char* path) { return open_with(path, "mp4"); }
Decoder* open_adts(const char* path) { return open_with(path, "aac"); }
