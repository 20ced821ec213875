// MPEG audio through libmad, in fixed-point arithmetic: a CPU without a floating-point unit
// decodes it in real time. libmad decodes frames and nothing else: the length, the bit rate, the
// seek positions and the encoder's delay and padding come from the stream's own headers
// (mp3_headers), and the Xing/Info frame before the music is not played.
#include <mad.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "playback/engine/decoder.h"
#include "playback/engine/mp3_headers.h"

namespace {
constexpr size_t INPUT_BYTES = 16 * 1024;
constexpr int MAX_FRAME_SAMPLES = 1152;
// Frames decoded before the one a seek asked for, their sound dropped: a frame after a jump
// lacks the bits that earlier frames hold for it (up to 511 bytes back, eleven of the smallest
// frames of a low-rate MPEG-2 stream), and the first whole one the overlap of its predecessor.
constexpr long long SEEK_PREROLL_FRAMES = 12;
// Bytes passed over without a good frame before the stream counts as ended.
constexpr long long GARBAGE_LIMIT = 128 * 1024;

int16_t to_16_bits(mad_fixed_t v) {
    v += 1L << (MAD_F_FRACBITS - 16);
    v = std::min<mad_fixed_t>(std::max<mad_fixed_t>(v, -MAD_F_ONE), MAD_F_ONE - 1);
    return static_cast<int16_t>(v >> (MAD_F_FRACBITS + 1 - 16));
}

class MadDecoder : public Decoder {
public:
    MadDecoder(FILE* f, const Mp3Stream& s) : file(f), stream(s) {
        mad_stream_init(&mad);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
    }
    ~MadDecoder() override {
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&mad);
        fclose(file);
    }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        int made = 0;
        while (made < frames) {
            if (pcm_pos >= pcm_frames) {
                if (!decode_frame()) break;
                continue;
            }
            if (made > 0 && (pcm_format.rate != format->rate || pcm_format.channels != format->channels)) break;
            *format = pcm_format;
            int n = std::min(frames - made, pcm_frames - pcm_pos);
            memcpy(out + made * pcm_format.channels, pcm + pcm_pos * pcm_format.channels,
                   static_cast<size_t>(n) * pcm_format.channels * sizeof(int16_t));
            pcm_pos += n;
            made += n;
        }
        return made;
    }

    bool seek(double seconds) override {
        long long sample = static_cast<long long>(seconds * stream.first.sample_rate);
        if (sample < 0 || (length > 0 && sample >= length)) return false;
        long long from_start = sample + mp3_leading_samples(stream);
        long long wanted = from_start / stream.first.samples;
        long long first = std::max(wanted - SEEK_PREROLL_FRAMES, 0LL);
        // The frame found by its headers; where they cannot be walked (damage), the estimate,
        // whose end is then the stream's own rather than a count from an unknown start.
        long long at = mp3_find_frame(file, stream, &index, first);
        bool found = at >= 0;
        if (!found) at = mp3_frame_offset(stream, first);
        if (at >= stream.audio_end) return false;
        restart(at);
        drop = from_start - first * stream.first.samples;
        left = found && exact_length() ? length - sample : -1;
        return true;
    }

    // The LAME header tells how many samples the encoder was given: no more are delivered.
    bool exact_length() const { return stream.encoder_delay >= 0 && length > 0; }

    // Decoding from byte `at`, as at a fresh start.
    void restart(long long at) {
        mad_synth_mute(&synth);
        mad_frame_mute(&frame);
        mad_stream_finish(&mad);
        mad_stream_init(&mad);
        file_pos = at;
        ended = guard_added = false;
        pcm_frames = pcm_pos = 0;
        garbage = 0;
    }

    // Input from the file after what the decoder has not used yet; false when there is none.
    bool refill() {
        size_t keep = 0;
        if (mad.buffer && mad.next_frame) {
            keep = static_cast<size_t>(mad.bufend - mad.next_frame);
            if (keep >= INPUT_BYTES) keep = 0;  // no frame is this long: what is there is garbage
            memmove(input, mad.next_frame, keep);
        }
        size_t got = 0;
        long long room = std::min<long long>(INPUT_BYTES - keep, stream.audio_end - file_pos);
        if (room > 0 && fseeko(file, static_cast<off_t>(file_pos), SEEK_SET) == 0)
            got = fread(input + keep, 1, static_cast<size_t>(room), file);
        file_pos += static_cast<long long>(got);
        if (got == 0) {
            // The last frame is decoded only with a few bytes after it.
            if (guard_added) return false;
            memset(input + keep, 0, MAD_BUFFER_GUARD);
            got = MAD_BUFFER_GUARD;
            guard_added = true;
        }
        mad_stream_buffer(&mad, input, keep + got);
        mad.error = MAD_ERROR_NONE;
        return true;
    }

    // The next frame's samples into pcm, past those still to drop; false at the end.
    bool decode_frame() {
        while (!ended) {
            pcm_frames = pcm_pos = 0;
            if (left == 0) break;
            if (!mad.buffer || mad.error == MAD_ERROR_BUFLEN) {
                if (!refill()) break;
            }
            const unsigned char* from = mad.next_frame;
            if (mad_frame_decode(&frame, &mad) != 0) {
                if (mad.error == MAD_ERROR_BUFLEN) continue;
                if (!MAD_RECOVERABLE(mad.error)) break;
                garbage += std::max<long long>(mad.next_frame - from, 1);
                if (garbage > GARBAGE_LIMIT) break;
                // A frame whose header was read but not its sound stands as silence of its
                // length, so that the stream keeps its time.
                if (mad.error < MAD_ERROR_BADCRC || !silence(frame.header)) continue;
            } else {
                garbage = 0;
                decoded_any = true;
                mad_synth_frame(&synth, &frame);
                if (!take(synth.pcm)) continue;
            }
            long long skipped = std::min<long long>(drop, pcm_frames);
            drop -= skipped;
            pcm_pos = static_cast<int>(skipped);
            if (left > 0) {
                pcm_frames = static_cast<int>(std::min<long long>(pcm_frames, pcm_pos + left));
                left -= pcm_frames - pcm_pos;
            }
            if (pcm_pos < pcm_frames) return true;
        }
        ended = true;
        pcm_frames = pcm_pos = 0;
        return false;
    }

    bool take(const mad_pcm& p) {
        if (!playable_format(static_cast<int>(p.samplerate), p.channels) || p.channels > 2 ||
            p.length > MAX_FRAME_SAMPLES)
            return false;
        pcm_format = PcmFormat{static_cast<int>(p.samplerate), p.channels};
        for (int i = 0; i < p.length; ++i)
            for (int c = 0; c < p.channels; ++c) pcm[i * p.channels + c] = to_16_bits(p.samples[c][i]);
        pcm_frames = p.length;
        return true;
    }

    bool silence(const mad_header& h) {
        int channels = MAD_NCHANNELS(&h);
        int length = 32 * MAD_NSBSAMPLES(&h);
        if (!playable_format(static_cast<int>(h.samplerate), channels) || length > MAX_FRAME_SAMPLES) return false;
        pcm_format = PcmFormat{static_cast<int>(h.samplerate), channels};
        memset(pcm, 0, static_cast<size_t>(length) * channels * sizeof(int16_t));
        pcm_frames = length;
        return true;
    }

    FILE* file;
    Mp3Stream stream;
    Mp3FrameIndex index;  // kept for the track's life: a later seek walks on from the nearest
    long long length = 0;  // samples of music, 0 when unknown
    long long file_pos = 0;
    long long drop = 0;   // samples still to pass over: the encoder's delay, or up to a seek's second
    long long left = -1;  // samples still to deliver, -1 when the stream's end decides
    long long garbage = 0;
    bool ended = false;
    bool guard_added = false;
    bool decoded_any = false;
    mad_stream mad;
    mad_frame frame;
    mad_synth synth;
    unsigned char input[INPUT_BYTES + MAD_BUFFER_GUARD];
    int16_t pcm[MAX_FRAME_SAMPLES * 2];
    int pcm_frames = 0;
    int pcm_pos = 0;
    PcmFormat pcm_format{0, 0};
};
}  // namespace

Decoder* open_mp3(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return nullptr;
    Mp3Stream s;
    long long bytes = file_bytes(path);
    if (!read_mp3_stream(f, bytes, &s) || !playable_format(s.first.sample_rate, s.first.channels)) {
        fclose(f);
        return nullptr;
    }
    auto* d = new MadDecoder(f, s);
    d->length = mp3_length_samples(s);
    d->restart(s.music_start);
    d->drop = mp3_leading_samples(s);
    d->left = d->exact_length() ? d->length : -1;
    // A frame must decode: what is not MPEG audio is refused here, not when it plays.
    if (!d->decode_frame() && !d->decoded_any) {
        delete d;
        return nullptr;
    }
    MusicInfo& info = d->info;
    info.sample_rate = s.first.sample_rate;
    info.channels = s.first.channels;
    info.length_ms = length_ms_of(d->length, s.first.sample_rate);
    info.vbr = s.vbr;
    info.bitrate_kbps = s.vbr ? average_kbps(bytes, info.length_ms) : s.first.bitrate_kbps;
    return d;
}
