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
    // Decoded into in place; a stream of more than two channels is cut to its first two there.
    int16_t pcm[CHUNK * DECODER_MAX_CHANNELS];
    int pcm_frames = 0;
    int pcm_pos = 0;
    Resampler resampler;
    bool decoder_done = false;
    int flush_left = 0;  // frames still to push through the resampler at the end
    int16_t last[2] = {0, 0};  // the stream's last frame, which a join's flush holds
    bool started = false;
    bool sounded = false;  // it has given the device at least one frame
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

// The current track has given its last frame: the queued one becomes the current one, with the
// resampler's state carried over when the rates agree, so the join has neither a gap nor a
// restarted filter. False when nothing is queued.
bool join_next(Music* m) {
    Music* n = engine.next;
    if (!n) return false;
    if (continues_in_next(m)) m->resampler.swap(n->resampler);
    engine.current = n;
    engine.next = nullptr;
    engine.joined = true;
    return true;
}

// Also sets where the track stands: at `seconds`, no frame given since.
void clear_stream(Music* m, double seconds) {
    m->origin_seconds = seconds;
    m->frames_out = 0;
    m->pcm_frames = m->pcm_pos = 0;
    m->decoder_done = false;
    m->flush_left = 0;
    m->resampler.clear();
}

// Next frames of the stream into pcm, with more than two channels cut to the first two; at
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
            // Forwards: no frame is written over before it is read.
            if (kept < f.channels)
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < kept; ++c) m->pcm[i * kept + c] = m->pcm[i * f.channels + c];
            for (int c = 0; c < kept; ++c) m->last[c] = m->pcm[(n - 1) * kept + c];
            m->pcm_frames = n;
            return true;
        }
        m->decoder_done = true;
        // The queued track at the same rate goes on through this resampler: its tail is not
        // pushed out with silence but with the next track's first frames.
        m->flush_left = m->resampler.needed() && !continues_in_next(m) ? m->resampler.held_frames() : 0;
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
int render_frames(Music* m, int16_t* out, int frames) {
    static int16_t converted[CHUNK * 2];
    int made = 0;
    for (int stalls = 0; made < frames && stalls < STALL_LIMIT;) {
        if (m->pcm_pos >= m->pcm_frames && !refill(m)) {
            if (!join_next(m)) break;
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
            m->resampler.process(in, &used, converted, &got);
            in = converted;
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
        made = render_frames(m, samples, frames);
        apply_volume(samples, made * 2, engine.volume);
        bool ended = made < frames;
        if (ended) engine.active = false;
        // A join is told as an end: the main loop does the start's bookkeeping for the track that
        // already sounds.
        if ((ended || engine.current != m) && engine.hook) engine.hook();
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
