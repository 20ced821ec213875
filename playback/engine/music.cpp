// The loaded tracks and the one that plays: its conversion to the device's format, volume,
// pause, positioning and end. The main thread changes the playing track only under the
// audio lock, which it never holds while a file is read; the audio callback renders it.
#include "playback/engine/music.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "playback/engine/decoder.h"
#include "playback/engine/resampler.h"

namespace {
// Frames decoded at a time: about 23 ms at 44.1 kHz, two device buffers.
constexpr int CHUNK = 1024;
// Reads that neither take nor make a frame before a stream counts as ended.
constexpr int STALL_LIMIT = 4;
}  // namespace

struct Music {
    std::unique_ptr<Decoder> decoder;
    PcmFormat format{0, 0};  // of the frames in pcm: the stream's rate, 1 or 2 channels
    // Decoded into in place; a stream of more than two channels is mixed down to two there.
    int16_t pcm[CHUNK * DECODER_MAX_CHANNELS];
    int pcm_frames = 0;
    int pcm_pos = 0;
    Resampler resampler;
    bool decoder_done = false;
    int flush_left = 0;  // frames still to push through the resampler at the end
    long long flush_owed = 0;  // output frames the stream's end still gives, the rest being that push
    int16_t last[2] = {0, 0};  // the stream's last frame, which a join's flush holds
    bool started = false;
    bool sounded = false;  // it has given the device at least one frame
    int32_t gain = MUSIC_UNITY_GAIN;
    // Where the track stands: the second it was started or positioned at, and the device
    // frames it has given since.
    double origin_seconds = 0;
    long long frames_out = 0;
};

namespace {
struct Engine {
    Music* current = nullptr;
    Music* next = nullptr;  // primed, played from the current one's last sample on
    bool active = false;    // started and neither halted nor ended
    std::atomic<bool> joined{false};  // the callback went on to `next`; the main loop not yet told
    bool paused = false;
    int volume = MUSIC_MAX_VOLUME;
    void (*hook)() = nullptr;
};
Engine engine;

// Runs `f` with the audio callback kept out.
template <typename F>
auto locked(F f) {
    SDL_LockAudio();
    auto result = f();
    SDL_UnlockAudio();
    return result;
}

// Whether the queued track's frames can follow the current one's through its resampler.
bool continues_in_next(const Music* m) {
    const Music* n = engine.next;
    return n && n->format.rate == m->format.rate && n->format.channels == m->format.channels;
}

// Forgets the frames decoded ahead and sets where the track stands: at `seconds`, no frame given
// since. The resampler's state is kept: the stream goes on through it.
void restart_stream(Music* m, double seconds) {
    m->origin_seconds = seconds;
    m->frames_out = 0;
    m->pcm_frames = m->pcm_pos = 0;
    m->decoder_done = false;
    m->flush_left = 0;
    m->flush_owed = 0;
}

// The same after a jump: the resampler forgets what it holds too.
void clear_stream(Music* m, double seconds) {
    restart_stream(m, seconds);
    m->resampler.clear();
}

// A track queued after itself, as repeat of one track queues it, is played again by the same
// decoder from its first sample: the file is never opened twice. Its resampler goes on as at
// any join. False when the decoder cannot go back to its start.
bool start_again(Music* m) {
    if (!m->decoder->seek(0.0)) return false;
    restart_stream(m, 0);
    return true;
}

// The current track has given its last frame: the queued one becomes the current one, with the
// resampler's state carried over when the rates agree, so the join has neither a gap nor a
// restarted filter. False when nothing is queued.
bool join_next(Music* m) {
    Music* n = engine.next;
    if (!n) return false;
    if (n == m) {
        engine.next = nullptr;
        if (!start_again(m)) return false;
    } else if (continues_in_next(m)) {
        m->resampler.swap(n->resampler);
    }
    engine.current = n;
    engine.next = nullptr;
    engine.joined = true;
    return true;
}

// The share of each channel in the left and right of a stereo mix, in 1/2^MIX_SHIFT: the front
// sides to their own side, the centre and the back centre to both at -3 dB, the surrounds to
// their side at -3 dB, the LFE to both at -6 dB (nothing is left out). Each side's shares add up
// to one, so that no mix is louder than its loudest channel and none clips.
enum Place { FL, FR, FC, LFE, BL, BR, SL, SR, BC };
constexpr int MIX_SHIFT = 14;
constexpr int PLACES[2][DECODER_MAX_CHANNELS + 1][DECODER_MAX_CHANNELS] = {
    // WAVE: from three channels up, the order of the wave format's channel mask.
    {{}, {}, {}, {FL, FR, FC}, {FL, FR, BL, BR}, {FL, FR, FC, BL, BR}, {FL, FR, FC, LFE, BL, BR},
     {FL, FR, FC, LFE, BC, SL, SR}, {FL, FR, FC, LFE, BL, BR, SL, SR}},
    // VORBIS, and Opus's mapping of the same.
    {{}, {}, {}, {FL, FC, FR}, {FL, FR, BL, BR}, {FL, FC, FR, BL, BR}, {FL, FC, FR, BL, BR, LFE},
     {FL, FC, FR, SL, SR, BC, LFE}, {FL, FC, FR, SL, SR, BL, BR, LFE}},
};
// The left and right weights of a place, before they are scaled to add up to one.
constexpr int WEIGHT_FULL = 1000, WEIGHT_HALF_POWER = 707, WEIGHT_HALF = 500;
void place_weights(int place, int* left, int* right) {
    switch (place) {
        case FL: *left = WEIGHT_FULL, *right = 0; break;
        case FR: *left = 0, *right = WEIGHT_FULL; break;
        case BL:
        case SL: *left = WEIGHT_HALF_POWER, *right = 0; break;
        case BR:
        case SR: *left = 0, *right = WEIGHT_HALF_POWER; break;
        case LFE: *left = *right = WEIGHT_HALF; break;
        default: *left = *right = WEIGHT_HALF_POWER; break;  // the centres
    }
}

// The frames of `channels` (3 or more) in `pcm` mixed down to stereo in place.
void mix_to_stereo(int16_t* pcm, int frames, int channels, ChannelOrder order) {
    int left[DECODER_MAX_CHANNELS], right[DECODER_MAX_CHANNELS];
    int left_sum = 0, right_sum = 0;
    for (int c = 0; c < channels; ++c) {
        place_weights(PLACES[order == ChannelOrder::VORBIS ? 1 : 0][channels][c], &left[c], &right[c]);
        left_sum += left[c];
        right_sum += right[c];
    }
    for (int c = 0; c < channels; ++c) {
        left[c] = (left[c] << MIX_SHIFT) / left_sum;
        right[c] = (right[c] << MIX_SHIFT) / right_sum;
    }
    // Forwards: frame i is read whole before 2i and 2i + 1, which lie at or before it, are written.
    for (int i = 0; i < frames; ++i) {
        const int16_t* in = pcm + i * channels;
        int32_t l = 0, r = 0;
        for (int c = 0; c < channels; ++c) {
            l += in[c] * left[c];
            r += in[c] * right[c];
        }
        pcm[2 * i] = static_cast<int16_t>(l >> MIX_SHIFT);
        pcm[2 * i + 1] = static_cast<int16_t>(r >> MIX_SHIFT);
    }
}

// In the track's own samples, before any rate conversion: a gain that changes at a join then
// changes exactly at the next track's first sample, whatever the resampler still holds. Integer
// arithmetic, as the console's CPU has no floating point; a sample the gain takes past full
// scale is held there.
void apply_gain(int16_t* samples, int count, int32_t gain) {
    if (gain == MUSIC_UNITY_GAIN) return;
    for (int i = 0; i < count; ++i) {
        int64_t v = (static_cast<int64_t>(samples[i]) * gain + (1 << 15)) >> 16;
        samples[i] = static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
    }
}

// Next frames of the stream into pcm, with more than two channels mixed down to two; at
// the end, the silence that pushes the last frames out of the resampler. False when done.
bool refill(Music* m) {
    m->pcm_frames = m->pcm_pos = 0;
    if (!m->decoder_done) {
        PcmFormat f{0, 0};
        int n = m->decoder->read(m->pcm, CHUNK, &f);
        if (n > 0 && n <= CHUNK && playable_format(f.rate, f.channels)) {
            int kept = std::min(f.channels, 2);
            if ((f.rate != m->format.rate || kept != m->format.channels) && !m->resampler.setup(f.rate, kept)) {
                m->decoder_done = true;
                return false;
            }
            m->format = PcmFormat{f.rate, kept};
            if (kept < f.channels) mix_to_stereo(m->pcm, n, f.channels, f.order);
            apply_gain(m->pcm, n * kept, m->gain);
            for (int c = 0; c < kept; ++c) m->last[c] = m->pcm[(n - 1) * kept + c];
            m->pcm_frames = n;
            return true;
        }
        m->decoder_done = true;
        // The queued track at the same rate goes on through this resampler: its tail is not
        // pushed out with silence but with the next track's first frames. Twice what the filter
        // holds: a library may keep converted frames back too; the push ends when the stream's
        // own length has come out.
        m->flush_left = m->resampler.needed() && !continues_in_next(m) ? 2 * m->resampler.held_frames() : 0;
        m->flush_owed = m->resampler.owed_frames();
    }
    if (m->flush_left <= 0) return false;
    int n = std::min(m->flush_left, CHUNK);
    // Silence lets the last frames fade out. Before a track of another rate the last frame is
    // held instead: the filter then ends on the level the next track starts near, not on a
    // fade that would put a step in the join.
    if (engine.next) {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < m->format.channels; ++c) m->pcm[i * m->format.channels + c] = m->last[c];
    } else {
        memset(m->pcm, 0, static_cast<size_t>(n) * 2 * sizeof(int16_t));
    }
    m->flush_left -= n;
    m->pcm_frames = n;
    return true;
}

void to_stereo(const int16_t* in, int channels, int16_t* out, int frames) {
    if (channels == 2) {
        memcpy(out, in, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
        return;
    }
    for (int i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = in[i];
}

// Stereo frames at the device's rate into `out`; fewer than asked when the stream ends.
// *joined tells whether the queued track took over.
int render_frames(Music* m, int16_t* out, int frames, bool* joined) {
    static int16_t converted[CHUNK * 2];
    int made = 0;
    for (int stalls = 0; made < frames && stalls < STALL_LIMIT;) {
        if (m->pcm_pos >= m->pcm_frames && !refill(m)) {
            if (!join_next(m)) break;
            *joined = true;
            m = engine.current;
            continue;
        }
        const int16_t* in = m->pcm + m->pcm_pos * m->format.channels;
        int available = m->pcm_frames - m->pcm_pos;
        int wanted = std::min(frames - made, CHUNK);
        int used = std::min(available, wanted);
        int got = used;
        if (m->resampler.needed()) {
            used = available;
            got = wanted;
            m->resampler.process(in, &used, converted, &got);
            in = converted;
            if (m->decoder_done) {
                got = static_cast<int>(std::min<long long>(got, m->flush_owed));
                m->flush_owed -= got;
                if (m->flush_owed == 0) {
                    m->flush_left = 0;
                    used = available;
                }
            }
        }
        to_stereo(in, m->format.channels, out + 2 * made, got);
        m->pcm_pos += used;
        made += got;
        m->frames_out += got;
        if (got > 0) m->sounded = true;
        stalls = used == 0 && got == 0 ? stalls + 1 : 0;
    }
    return made;
}

constexpr int VOLUME_SHIFT = 7;
static_assert(1 << VOLUME_SHIFT == MUSIC_MAX_VOLUME, "the volume scale is a shift");
constexpr int VOLUME_BLOCK = 16;

int16_t scaled(int16_t sample, int volume) { return static_cast<int16_t>((sample * volume) >> VOLUME_SHIFT); }

// Runs in every callback below the full volume: blocks of a fixed size, which the compiler
// turns into vector instructions, then the few samples left.
void apply_volume(int16_t* samples, int count, int volume) {
    if (volume >= MUSIC_MAX_VOLUME) return;
    int i = 0;
    for (; i + VOLUME_BLOCK <= count; i += VOLUME_BLOCK)
        for (int k = 0; k < VOLUME_BLOCK; ++k) samples[i + k] = scaled(samples[i + k], volume);
    for (; i < count; ++i) samples[i] = scaled(samples[i], volume);
}

// The audio callback's work; the caller holds the audio lock or is the callback. Returns the
// bytes of music made; silence fills the rest.
int render(uint8_t* out, int bytes) {
    Music* m = engine.current;
    int frames = bytes / 4;
    int made = 0;
    if (m && engine.active && !engine.paused) {
        auto* samples = reinterpret_cast<int16_t*>(out);
        bool joined = false;
        made = render_frames(m, samples, frames, &joined);
        apply_volume(samples, made * 2, engine.volume);
        bool ended = made < frames;
        if (ended) engine.active = false;
        // A join is told as an end: the main loop does the start's bookkeeping for the track that
        // already sounds.
        if ((ended || joined) && engine.hook) engine.hook();
    }
    memset(out + made * 4, 0, static_cast<size_t>(bytes - made * 4));
    return made * 4;
}

void on_device(void*, Uint8* stream, int len) { render(stream, len); }
}  // namespace

Music* music_adopt(Decoder* d) {
    if (!d) return nullptr;
    auto* m = new Music;
    m->decoder.reset(d);
    return m;
}

Music* music_load(const char* path) { return music_adopt(open_decoder(path)); }

void music_free(Music* m) {
    if (!m) return;
    locked([m] {
        if (engine.current == m) {
            engine.current = nullptr;
            engine.active = false;
        }
        if (engine.next == m) engine.next = nullptr;
        return 0;
    });
    delete m;
}

const MusicInfo& music_info(const Music* m) { return m->decoder->info; }

int music_play(Music* m) { return music_play_from(m, 0.0); }

int music_play_from(Music* m, double seconds) {
    if (!m || seconds < 0) return -1;
    // The callback lets go of the track before its file is read again, so that it never waits
    // for the disk.
    locked([] {
        engine.current = nullptr;
        return engine.active = false;
    });
    if ((m->started || seconds > 0) && !m->decoder->seek(seconds)) return -1;
    m->started = true;
    return locked([m, seconds] {
        clear_stream(m, seconds);
        engine.current = m;
        engine.active = true;
        engine.paused = false;
        engine.joined = false;
        return 0;
    });
}

bool music_prime(Music* m) {
    if (!m) return false;
    if (m->started && !m->decoder->seek(0.0)) return false;
    m->started = true;
    clear_stream(m, 0);
    return refill(m) && m->pcm_frames > 0;
}

Music* music_queue(Music* next) {
    return locked([next] {
        Music* previous = engine.next;
        engine.next = next;
        return previous;
    });
}

bool music_joined() { return engine.joined; }

bool music_take_joined() { return engine.joined.exchange(false); }

void music_pause() {
    locked([] { return engine.paused = true; });
}

void music_resume() {
    locked([] { return engine.paused = false; });
}

void music_halt() {
    locked([] { return engine.active = false; });
}

int music_set_position(double seconds) {
    if (seconds < 0) return -1;
    // The track is taken from the callback while its decoder reads the file (silence plays
    // meanwhile), and handed back positioned.
    Music* m = locked([] {
        Music* playing = engine.active ? engine.current : nullptr;
        if (playing) engine.current = nullptr;
        return playing;
    });
    if (!m) return -1;
    bool positioned = m->decoder->seek(seconds);
    return locked([m, positioned, seconds] {
        if (positioned) clear_stream(m, seconds);
        engine.current = m;
        return positioned ? 0 : -1;
    });
}

void music_rewind() { music_set_position(0.0); }

int music_volume(int volume) {
    return locked([volume] {
        int previous = engine.volume;
        if (volume >= 0) engine.volume = std::min(volume, MUSIC_MAX_VOLUME);
        return previous;
    });
}

void music_set_gain(Music* m, int32_t gain) {
    if (!m) return;
    locked([m, gain] { return m->gain = std::max(gain, 0); });
}

bool music_playing() {
    return locked([] { return engine.current != nullptr && engine.active; });
}

long long music_position_ms() {
    return locked([] {
        const Music* m = engine.current;
        return m ? static_cast<long long>(m->origin_seconds * 1000 + m->frames_out * 1000 / MUSIC_RATE) : -1;
    });
}

bool music_sounded(const Music* m) {
    return m && locked([m] { return m->sounded; });
}

bool music_paused() {
    return locked([] { return engine.paused; });
}

void music_hook_finished(void (*hook)()) {
    locked([hook] { return engine.hook = hook; });
}

void music_attach() { Mix_HookMusic(on_device, nullptr); }

int music_render(uint8_t* out, int bytes) {
    return locked([out, bytes] { return render(out, bytes); });
}
