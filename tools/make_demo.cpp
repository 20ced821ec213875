// Makes a small demo library of the player's own making: synthesised tracks in every format the
// player plays (MP3 and Ogg encoded once from masters this tool renders; WAV, FLAC, Opus, M4A and
// a ProTracker module written here), ID3v1, ID3v2, Vorbis comment and iTunes tags, covers beside
// the music and inside it, a playlist and the sample skin.
//
//   make_demo <dir> [<media-dir>]  build the library in <dir>; the encoded tracks and covers are
//                                  read from <media-dir> (default: assets/demo of the source tree)
//   make_demo --masters <dir>      write the masters that tools/make_demo_media.sh encodes:
//                                  <dir>/mp3/*.wav, <dir>/ogg/*.wav, <dir>/jpg/*.bmp
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <jpeglib.h>
#include <limits.h>
#include <ogg/ogg.h>
#include <opus/opus.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "core/files.h"
#include "core/startup.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int MASTER_RATE = 44100;
constexpr int WAV_RATE = 22050;  // the WAV track is kept small; the mixer doubles it exactly

// ---------------------------------------------------------------- synthesis

enum Instrument { EPIANO, BELL, PLUCK, PAD, BASS, FLUTE, KICK, HAT };
// How render spreads a chord over its bar: SUSTAINED_PAD holds the three tones from bar line to
// bar line, ARPEGGIO plays one tone on each eighth, and WALTZ strikes the whole chord on steps 2
// and 4, which are beats two and three of a 3/4 bar.
enum Accompaniment { SUSTAINED_PAD, ARPEGGIO, WALTZ };

struct Chord {
    int bass, a, b, c;  // MIDI notes: the bass, then three chord tones from low to high
};
// Zero is thereby taken from the usable notes: render and put_line both start a note for values
// above 0 only.
constexpr int REST = 0;
// Negative so that the same test that skips a REST skips a HOLD as well. A HOLD that follows a
// REST lengthens nothing in render and stays silent.
constexpr int HOLD = -1;  // the previous melody note goes on for this step too

// A score that render turns into samples. The length comes from the chords alone, so the melody
// should have at most chords.size() * steps_per_bar entries: LANTERNS has 6 chords of 8 steps and
// 48 melody entries. A shorter melody leaves the last bars to the accompaniment; a longer one runs
// into the closing tail and is cut at the end of the buffer.
struct Song {
    double bpm;         // quarter notes a minute
    int steps_per_bar;  // eighth notes: 8 in 4/4, 6 in 3/4
    std::vector<Chord> chords;  // one a bar
    std::vector<int> melody;    // one a step: a MIDI note, REST or HOLD
    Instrument lead;
    Instrument comp;
    Accompaniment style;
    bool drums;
};

// Equal temperament counted from A4: note 69 gives 440 Hz, 81 gives 880 Hz and 57 gives 220 Hz,
// twelve semitones being a factor of two.
double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// A fixed-seed generator, so every run renders the same bytes.
struct Noise {
    uint32_t s = 0x2545F491u;
    double next() {
        // The unsigned product wraps modulo 2^32, which is defined behaviour and part of the
        // generator. Read as a signed number and divided by 2^31, the state becomes a value from
        // -1 up to just below 1.
        s = s * 1664525u + 1013904223u;
        return static_cast<int32_t>(s) / 2147483648.0;
    }
};

// Sums notes into one buffer of doubles, so levels may pass 1.0 on the way and are brought down in
// finish. Notes may overlap freely, but the noise state is shared by the hats and plucks, so a
// different order of add calls gives different bytes. Call finish once, last: it mixes the echo
// into the buffer itself.
class Mixdown {
public:
    Mixdown(int rate, double seconds) : rate_(rate), buf_(static_cast<size_t>(rate * seconds), 0.0) {}

    // Adds one note starting at `start` seconds, held for `held` seconds.
    void add(Instrument ins, double start, double held, int midi, double gain) {
        // KICK and HAT do not use the pitch, which is why render passes them midi 0.
        const double f = note_hz(midi), w = 2 * PI * f;
        // The start must not be negative, since it is turned into an unsigned index. A start
        // beyond the end of the buffer is harmless: the loops below then stop before their first
        // sample.
        const size_t first = static_cast<size_t>(start * rate_);
        if (ins == PLUCK) {
            add_pluck(first, held, f, gain);
            return;
        }
        const double length = held + tail(ins);
        // FLUTE and KICK change their frequency during the note, so they add up their phase sample
        // by sample. Computing sin(w * t) with a changing w would bend the pitch more and more as
        // t grows.
        double phase = 0;
        for (size_t i = 0; i < static_cast<size_t>(length * rate_) && first + i < buf_.size(); ++i) {
            const double t = static_cast<double>(i) / rate_;
            // The release begins at exp(0) = 1 when the note is let go, so there is no jump in
            // level. With the default rate of 14 and tail of 0.5 s the level has dropped to
            // exp(-7), about 0.001, when the loop ends.
            const double release = t < held ? 1.0 : std::exp(-(t - held) * release_rate(ins));
            double v = 0;
            switch (ins) {
                case EPIANO:
                    // The first factor ramps up within a few milliseconds so the note starts
                    // without a click. The higher partials die sooner than the fundamental, which
                    // makes the strike bright and the rest mellow: the seventh has lost over 90%
                    // to its own decay after 0.1 s.
                    v = (1 - std::exp(-t * 300)) * std::exp(-t * 1.8) *
                        (std::sin(w * t) + 0.35 * std::sin(2 * w * t) * std::exp(-t * 3) +
                         0.08 * std::sin(3 * w * t) * std::exp(-t * 6) + 0.03 * std::sin(7 * w * t) * std::exp(-t * 25));
                    break;
                case BELL:
                    // The upper partials sit at 3.01 and 4.2 times the fundamental. Being off the
                    // whole multiples they do not fuse into a plain harmonic tone, which gives the
                    // metallic sound.
                    v = (1 - std::exp(-t * 500)) *
                        (std::sin(w * t) * std::exp(-t * 1.3) + 0.45 * std::sin(2 * w * t) * std::exp(-t * 2.6) +
                         0.2 * std::sin(3.01 * w * t) * std::exp(-t * 4.5) + 0.12 * std::sin(4.2 * w * t) * std::exp(-t * 10));
                    break;
                case PAD:
                    // Three copies 0.4% apart beat against each other and keep the chord moving.
                    // At 440 Hz the outer two lie at about 438.2 and 441.8 Hz, so each beats with
                    // the middle one less than twice a second.
                    for (double detune : {0.996, 1.0, 1.004})
                        for (int n = 1; n <= 6; ++n) v += std::pow(0.6, n) / n * std::sin(n * w * detune * t);
                    // A linear swell over 0.3 s; the division makes up for the three copies summed
                    // above.
                    v *= std::min(1.0, t / 0.3) / 2.0;
                    break;
                case BASS:
                    v = (1 - std::exp(-t * 200)) * (0.4 + 0.6 * std::exp(-t * 4)) *
                        (std::sin(w * t) + 0.3 * std::sin(2 * w * t) + 0.08 * std::sin(3 * w * t));
                    break;
                case FLUTE: {
                    // The vibrato waits 0.2 s, which is exactly one turn of its 5 Hz sine, so it
                    // sets in at zero and the pitch does not jump.
                    const double vibrato = t > 0.2 ? 0.004 * std::sin(2 * PI * 5.0 * t) : 0.0;
                    phase += w * (1 + vibrato) / rate_;
                    v = std::min(1.0, t / 0.06) * 0.85 * (std::sin(phase) + 0.15 * std::sin(2 * phase));
                    break;
                }
                case KICK:
                    // The pitch falls from 135 Hz at the strike towards 45 Hz, and that drop is
                    // what is heard as a drum beat.
                    phase += 2 * PI * (45 + 90 * std::exp(-t * 30)) / rate_;
                    v = std::sin(phase) * std::exp(-t * 9);
                    break;
                case HAT: {
                    const double n = noise_.next();
                    // The difference of two neighbouring noise values keeps the high frequencies
                    // and removes the low ones. It can reach 2 in size, so the half brings it back
                    // to the range of the other voices.
                    v = (n - last_noise_) * 0.5 * std::exp(-t * 70);
                    last_noise_ = n;
                    break;
                }
                // Keeps the switch complete; plucks have left the method before the loop.
                case PLUCK: break;
            }
            buf_[first + i] += gain * release * v;
        }
    }

    // A dotted-eighth echo, then the peak brought to -1 dB and a short fade at the end.
    std::vector<int16_t> finish(double echo_delay) {
        // The delay should come to at least one sample, because each echo value is built from one
        // that lies d samples back. If the delay is longer than the piece, the loop below does not
        // run and there is no echo.
        const size_t d = static_cast<size_t>(echo_delay * rate_);
        std::vector<double> echo(buf_.size(), 0.0);
        // Feeding the echo back into itself gives a fading series from one pass. With the 0.25
        // used below, a note returns at 0.25 of its level after d samples, about 0.088 after 2d
        // and 0.031 after 3d.
        for (size_t n = d; n < buf_.size(); ++n) echo[n] = buf_[n - d] + 0.35 * echo[n - d];
        // A tiny starting value instead of zero, so that a silent buffer is not divided by zero
        // when it is scaled.
        double peak = 1e-9;
        for (size_t n = 0; n < buf_.size(); ++n) {
            buf_[n] += 0.25 * echo[n];
            peak = std::max(peak, std::fabs(buf_[n]));
        }
        const size_t fade = static_cast<size_t>(0.8 * rate_);
        std::vector<int16_t> out(buf_.size());
        for (size_t n = 0; n < buf_.size(); ++n) {
            double v = buf_[n] * 0.89 / peak;
            // Written as a sum because buf_.size() - fade would wrap round for a piece shorter
            // than the fade. The factor falls in a straight line to 1/fade at the last sample; a
            // piece shorter than 0.8 s begins already partly faded.
            if (n + fade > buf_.size()) v *= static_cast<double>(buf_.size() - n) / fade;
            // The scaling above limits v to 0.89 either way, so the rounded value stays within
            // about 29163 and fits 16 bits.
            out[n] = static_cast<int16_t>(std::lround(v * 32767));
        }
        return out;
    }

private:
    // Seconds rendered after the note is let go. Kicks and hats are added with a held time of 0,
    // so for them this is the whole length of the sound. Too short a tail for a slow decay would
    // end in an audible cut.
    static double tail(Instrument ins) {
        switch (ins) {
            case BELL: return 2.5;
            case PAD: return 0.8;
            case KICK: return 0.35;
            case HAT: return 0.08;
            default: return 0.5;
        }
    }
    // A rate of 0 makes the release factor a constant 1, leaving the fall to the decay inside the
    // voice: a hat has come down to exp(-70 * 0.08), about 0.004, by the end of its tail.
    static double release_rate(Instrument ins) {
        switch (ins) {
            case BELL: case KICK: case HAT: return 0.0;  // they ring on by themselves
            case PAD: return 5.0;
            default: return 14.0;
        }
    }
    // A plucked string: a burst of softened noise circulating in a delay line that damps it.
    void add_pluck(size_t first, double held, double f, double gain) {
        // The length of the line in whole samples sets the pitch, so high notes are tuned more
        // coarsely. At 44100 Hz a 220 Hz note gets 200 samples and sounds at about 220.5 Hz. The
        // floor of 2 keeps two different cells to average for extremely high notes.
        const size_t period = std::max<size_t>(2, static_cast<size_t>(rate_ / f + 0.5));
        std::vector<double> line(period);
        double prev = 0;
        // Each cell is half new noise and half its predecessor, a gentle low-pass that takes the
        // edge off the attack. The values stay within -1 to 1.
        for (double& x : line) x = prev = 0.5 * prev + 0.5 * noise_.next();
        const double length = held + 0.6;
        for (size_t i = 0; i < static_cast<size_t>(length * rate_) && first + i < buf_.size(); ++i) {
            const double t = static_cast<double>(i) / rate_;
            const size_t k = i % period;
            const double out = line[k];
            // Replaces the cell just played by the mean of itself and its neighbour, slightly
            // reduced. On each lap this wears down fast wiggles more than slow ones, so the tone
            // darkens as it fades, like a real string. The old value must be taken into out first.
            line[k] = 0.996 * 0.5 * (line[k] + line[(k + 1) % period]);
            const double release = t < held ? 1.0 : std::exp(-(t - held) * 8);
            buf_[first + i] += gain * release * out;
        }
    }

    int rate_;
    std::vector<double> buf_;
    Noise noise_;
    double last_noise_ = 0;
};

// Length of an eighth note: at 100 quarters a minute it is 60 / 100 / 2 = 0.3 s.
double step_seconds(const Song& s) { return 60.0 / s.bpm / 2; }

// Lays down bass, accompaniment and drums bar by bar, then the melody over the whole piece, and
// finishes the mix. LANTERNS, with 6 bars of 8 steps at 0.3 s, takes 14.4 s plus the tail, 16 s in
// all. The voices are added in a fixed order because the noise voices depend on it.
std::vector<int16_t> render(const Song& s, int rate) {
    const double step = step_seconds(s), bar = step * s.steps_per_bar;
    const bool waltz_time = s.steps_per_bar == 6;
    // The extra 1.6 s gives the last notes and echoes room to die away, and the closing fade uses
    // the second half of it. Without it the fade would fall on the last bar.
    Mixdown mix(rate, bar * s.chords.size() + 1.6);
    for (size_t i = 0; i < s.chords.size(); ++i) {
        const Chord& c = s.chords[i];
        const double t0 = bar * i;
        if (waltz_time) {
            // One long note a bar in 3/4; in 4/4 the bass is struck again at the half bar, a
            // little more softly. This follows steps_per_bar and not the accompaniment style.
            mix.add(BASS, t0, 5 * step, c.bass, 0.30);
        } else {
            mix.add(BASS, t0, 3.5 * step, c.bass, 0.28);
            mix.add(BASS, t0 + 4 * step, 3.5 * step, c.bass, 0.22);
        }
        // Up and back down through the chord, so that repeating the four tones never plays the
        // same one twice in a row.
        const int tones[4] = {c.a, c.b, c.c, c.b};
        switch (s.style) {
            case SUSTAINED_PAD:
                for (int n : {c.a, c.b, c.c}) mix.add(s.comp, t0, bar, n, 0.10);
                break;
            case ARPEGGIO:
                // Each tone is held for two steps while the next begins after one, so neighbouring
                // tones overlap and the figure flows.
                for (int k = 0; k < s.steps_per_bar; ++k) mix.add(s.comp, t0 + k * step, 2 * step, tones[k % 4], 0.11);
                break;
            case WALTZ:
                for (int k : {2, 4})
                    for (int n : {c.a, c.b, c.c}) mix.add(s.comp, t0 + k * step, 1.5 * step, n, 0.07);
                break;
        }
        if (s.drums) {
            // In 4/4 this puts a kick on steps 0 and 4, beats one and three, with a hat on every
            // eighth, the ones between the beats being quieter.
            for (int k = 0; k < s.steps_per_bar; k += 4) mix.add(KICK, t0 + k * step, 0, 0, 0.35);
            for (int k = 0; k < s.steps_per_bar; ++k) mix.add(HAT, t0 + k * step, 0, 0, k % 2 ? 0.05 : 0.09);
        }
    }
    for (size_t k = 0; k < s.melody.size(); ++k) {
        if (s.melody[k] <= 0) continue;
        // Counts the step of the note and the HOLDs after it. SLOW_RIVER opens with 69, HOLD,
        // HOLD, 72, so the first note gets a length of 3. The HOLDs are then passed over by the
        // test above when k reaches them.
        size_t len = 1;
        while (k + len < s.melody.size() && s.melody[k + len] == HOLD) ++len;
        // Holding a note for 95% of its length lets it go just before the next, so repeated notes
        // are heard as separate ones.
        mix.add(s.lead, k * step, len * step * 0.95, s.melody[k], 0.30);
    }
    return mix.finish(3 * step);
}

// ---------------------------------------------------------------- the songs

const Song LANTERNS{100, 8,
                    {{36, 55, 60, 64}, {45, 57, 60, 64}, {41, 57, 60, 65}, {43, 55, 59, 62}, {41, 57, 60, 65}, {36, 55, 60, 64}},
                    {76, HOLD, 79, HOLD, 81, 79, 76, HOLD,   72, HOLD, 74, 76, HOLD, HOLD, REST, REST,
                     81, HOLD, 84, HOLD, 81, 79, 77, HOLD,   79, HOLD, HOLD, 74, 76, HOLD, 79, HOLD,
                     81, 79, 76, HOLD, 74, HOLD, 72, HOLD,   72, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD},
                    EPIANO, PAD, SUSTAINED_PAD, true};

// The lead and the accompaniment are both plucks, so nearly everything but the bass comes out of
// the shared noise generator.
const Song SLOW_RIVER{84, 8,
                      {{38, 53, 57, 60}, {43, 53, 59, 62}, {36, 52, 55, 59}, {45, 55, 60, 64}, {38, 53, 57, 62}},
                      {69, HOLD, HOLD, 72, 74, HOLD, HOLD, HOLD,   77, HOLD, 76, 74, HOLD, HOLD, 71, HOLD,
                       72, HOLD, HOLD, HOLD, 76, HOLD, 79, HOLD,   76, HOLD, 74, HOLD, 72, HOLD, 69, HOLD,
                       74, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD},
                      PLUCK, PLUCK, ARPEGGIO, false};

// At 150 quarters a minute a step lasts 0.2 s. The melody has 54 steps, nine bars, against ten
// chords, so the last bar is accompaniment alone.
const Song FIREFLY_WALTZ{150, 6,
                         {{43, 59, 62, 67}, {40, 59, 64, 67}, {36, 60, 64, 67}, {38, 57, 62, 66}, {43, 59, 62, 67},
                          {40, 59, 64, 67}, {36, 60, 64, 67}, {38, 57, 62, 66}, {43, 59, 62, 67}, {43, 59, 62, 67}},
                         {74, HOLD, 79, HOLD, 83, HOLD,   83, HOLD, HOLD, 81, 79, HOLD,   76, HOLD, 79, HOLD, 84, HOLD,
                          81, HOLD, HOLD, HOLD, 78, HOLD, 79, HOLD, 83, HOLD, 86, HOLD,   88, HOLD, 86, HOLD, 83, HOLD,
                          84, HOLD, 83, HOLD, 81, HOLD,   81, HOLD, HOLD, 83, 81, HOLD,   79, HOLD, HOLD, HOLD, HOLD, HOLD},
                         FLUTE, EPIANO, WALTZ, false};

const Song GLASS_SHELLS{108, 8,
                        {{45, 57, 60, 64}, {41, 57, 60, 65}, {48, 55, 60, 64}, {43, 55, 59, 62}, {41, 57, 60, 65}, {45, 57, 60, 64}},
                        {81, HOLD, 84, HOLD, 88, HOLD, 86, 84,   81, HOLD, HOLD, HOLD, 79, HOLD, 81, HOLD,
                         79, HOLD, 76, HOLD, 79, HOLD, 84, HOLD,   86, HOLD, HOLD, 83, HOLD, HOLD, 79, HOLD,
                         81, 84, 81, 79, 76, HOLD, 74, HOLD,     76, HOLD, HOLD, HOLD, 81, HOLD, HOLD, HOLD},
                        BELL, PAD, SUSTAINED_PAD, true};

const Song LOW_TIDE{72, 8,
                    {{41, 57, 60, 65}, {38, 57, 62, 65}, {46, 58, 62, 65}, {48, 55, 60, 64}, {41, 57, 60, 65}},
                    {72, HOLD, HOLD, HOLD, 69, HOLD, 72, HOLD,   74, HOLD, HOLD, HOLD, 77, HOLD, 76, 74,
                     74, HOLD, HOLD, HOLD, HOLD, HOLD, 72, HOLD,   72, HOLD, HOLD, HOLD, 67, HOLD, 70, HOLD,
                     69, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD},
                    FLUTE, PAD, SUSTAINED_PAD, false};

// Rendered by make_library itself at 48 kHz for the FLAC, so it has no entry in ENCODED and no
// master.
const Song NIGHT_FERRY{88, 8,
                       {{45, 57, 60, 64}, {41, 57, 60, 65}, {48, 55, 60, 64}, {40, 56, 59, 64}, {45, 57, 60, 64}},
                       {76, HOLD, 72, HOLD, 69, HOLD, 72, 74,   76, HOLD, HOLD, HOLD, 77, HOLD, 76, HOLD,
                        79, HOLD, 76, HOLD, 72, HOLD, 74, 76,   71, HOLD, HOLD, HOLD, 68, HOLD, 71, HOLD,
                        69, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD},
                       BELL, PAD, SUSTAINED_PAD, false};

// The two short pieces of the album's newer files: an Opus and an M4A.
const Song OPEN_WATER{104, 8,
                      {{45, 57, 60, 64}, {41, 57, 60, 65}, {40, 56, 59, 64}, {45, 57, 60, 64}},
                      {72, HOLD, 76, HOLD, 81, HOLD, 79, 76,   77, HOLD, 81, HOLD, 84, HOLD, 81, 77,
                       76, HOLD, 71, HOLD, 68, HOLD, 71, 74,   76, HOLD, 72, HOLD, 69, HOLD, HOLD, HOLD},
                      EPIANO, PLUCK, ARPEGGIO, false};

const Song FAR_SHORE{112, 8,
                     {{36, 55, 60, 64}, {41, 57, 60, 65}, {43, 55, 59, 62}, {36, 55, 60, 64}},
                     {79, HOLD, 76, HOLD, 72, HOLD, 76, 79,   81, HOLD, HOLD, HOLD, 77, HOLD, 81, HOLD,
                      83, HOLD, 79, HOLD, 74, HOLD, 79, 83,   84, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD},
                     FLUTE, PAD, SUSTAINED_PAD, true};

// Rendered at WAV_RATE straight into the library and not listed in ENCODED.
const Song MORNING_BELL{112, 8,
                        {{38, 57, 62, 66}, {45, 57, 61, 64}, {47, 59, 62, 66}, {38, 57, 62, 66}},
                        {78, HOLD, 81, HOLD, 86, HOLD, 81, HOLD,   76, HOLD, 81, HOLD, 85, HOLD, 88, HOLD,
                         86, HOLD, 85, 83, HOLD, HOLD, 78, HOLD,   86, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD},
                        BELL, PLUCK, ARPEGGIO, false};

// ---------------------------------------------------------------- the library

enum Format { MP3, OGG };

// One row serves both jobs: write_masters renders the song to <name>.wav, and make_library later
// expects the media directory to hold <name> with the extension of the format. A changed name
// therefore needs its media file made again.
struct EncodedTrack {
    const char* name;  // file name without its extension
    Format format;
    // A single folder level, because make_dir creates just the last part of a path.
    const char* dir;   // "" for the top of the library
    const Song* song;
    // ID3v1 tag (MP3 only)
    const char* title;
    // The texts go into fixed fields of the tag and are cut at 30 bytes, the year at 4.
    const char* artist;
    const char* album;
    const char* year;
    const char* comment;
    // Stored as one byte, so 0 to 255.
    int genre;
};

// The order matters: make_library collects the written paths in this order and picks tracks for
// its playlist by index, 0 being Lanterns, 2 Firefly Waltz and 3 Glass Shells. Inserting or moving
// a row changes what the playlist names.
const EncodedTrack ENCODED[] = {
    {"Lanterns", MP3, "Evening Set", &LANTERNS, "Lanterns", "The Vesper Trio", "Evening Set", "2025",
     "Synthesised demo track", 10},  // New Age
    {"Slow River", MP3, "Evening Set", &SLOW_RIVER, "Slow River", "The Vesper Trio", "Evening Set", "2025",
     "Synthesised demo track", 8},  // Jazz
    {"Firefly Waltz", MP3, "Evening Set", &FIREFLY_WALTZ, "Firefly Waltz", "The Vesper Trio", "Evening Set", "2025",
     "Synthesised demo track", 32},  // Classical
    {"Glass Shells", OGG, "Tidepool", &GLASS_SHELLS, "", "", "", "", "", 0},
    {"Low Tide", OGG, "Tidepool", &LOW_TIDE, "", "", "", "", "", 0},
};

// Has to match the folder of the Evening Set tracks in ENCODED: the covers are copied there
// without a directory being made for them.
const char* const COVER_DIR = "Evening Set";
const char* const MODERN_DIR = "Caf\xC3\xA9 Lumi\xC3\xA8re";
const char* const MODERN_TRACK = "R\xC3\xAAverie.mp3";
// Beside it, a track named and tagged in Japanese (the letters the skin's font lacks).
const char* const JAPANESE_TRACK = "\xE5\xA4\x95\xE5\x87\xAA.mp3";  // 夕凪
const int MODERN_SECONDS = 5;
const char* const WAV_NAME = "Morning Bell.wav";
// A FLAC at 48 kHz with Vorbis comments and its cover in a PICTURE block.
const char* const FLAC_DIR = "Night Ferry";
const char* const FLAC_NAME = "Harbour Lights.flac";
constexpr int FLAC_RATE = 48000;
// Beside it, the album's newer files: an Ogg Opus with OpusTags and an M4A (AAC-LC) with iTunes
// tags, each with the same cover inside.
const char* const OPUS_NAME = "Open Water.opus";
// The rate also goes into the song's rendering, so samples, granule positions and the pre-skip are
// counted in the same unit.
constexpr int OPUS_RATE = 48000;  // Opus always codes at 48 kHz
constexpr int OPUS_BITRATE = 48000;
const char* const M4A_NAME = "Far Shore.m4a";
constexpr int M4A_BITRATE = 96000;
const char* const MOD_NAME = "Pebble Dance.mod";
const char* const PLAYLIST_NAME = "Vesperon Demo.m3u";

const char* extension(Format f) { return f == MP3 ? ".mp3" : ".ogg"; }

// ---------------------------------------------------------------- files

void put_u16le(std::string& out, unsigned v) {
    // Bits above the lowest sixteen are dropped without a warning, so a caller has to keep its
    // value in range.
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32le(std::string& out, uint32_t v) {
    // Low half first, then high: 0x12345678 is written as 78 56 34 12.
    put_u16le(out, v & 0xFFFF);
    put_u16le(out, v >> 16);
}
void put_u16be(std::string& out, unsigned v) {
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
}

void put_u32be(std::string& out, uint32_t v) {
    // High half first, the order that FLAC blocks use: 0x12345678 is written as 12 34 56 78.
    put_u16be(out, v >> 16);
    put_u16be(out, v & 0xFFFF);
}

// A fixed-width text field, NUL-padded (an empty text gives only NULs).
void put_field(std::string& out, const char* text, size_t width) {
    std::string f(text);
    // The resize pads or cuts as needed. "Synthesised demo track" in a field of 30 is 22
    // characters and 8 NULs; a text that fills or exceeds the width is cut and has no NUL after
    // it.
    f.resize(width, '\0');
    out += f;
}

// Builds the whole file in memory: a header of 44 bytes and then the samples. The sizes are 32-bit
// fields, so the sample data must stay below 4 GB.
std::string wav_bytes(const std::vector<int16_t>& samples, int rate) {
    std::string out = "RIFF";
    const uint32_t data = static_cast<uint32_t>(samples.size() * 2);
    // The RIFF size leaves out its own field and the tag before it: 44 bytes of header less 8 is
    // 36.
    put_u32le(out, 36 + data);
    out += "WAVEfmt ";
    // The format chunk's length, followed by coding, channels, rate, bytes a second, bytes per
    // sample frame and bits per sample. A mono 16-bit frame is 2 bytes, hence the rate * 2.
    put_u32le(out, 16);
    put_u16le(out, 1);  // plain PCM
    put_u16le(out, 1);  // mono
    put_u32le(out, rate);
    put_u32le(out, rate * 2);
    put_u16le(out, 2);
    put_u16le(out, 16);
    out += "data";
    put_u32le(out, data);
    // Going through uint16_t keeps the two's complement bits: -2 becomes 0xFFFE and is written as
    // FE FF.
    for (int16_t s : samples) put_u16le(out, static_cast<uint16_t>(s));
    return out;
}

// The texts that the FLAC, the Opus and the M4A carry in their own forms of tag.
struct TrackTexts {
    const char* title;
    const char* artist;
    const char* album;
    const char* date;
    const char* genre;
    const char* comment;
};

const TrackTexts FLAC_TEXTS{"Harbour Lights", "The Vesper Trio", "Night Ferry", "2025", "Ambient",
                            "FLAC at 48 kHz, Vorbis comments"};
const TrackTexts OPUS_TEXTS{"Open Water", "The Vesper Trio", "Night Ferry", "2025", "Ambient",
                            "Opus at 48 kbps, OpusTags"};
const TrackTexts M4A_TEXTS{"Far Shore", "The Vesper Trio", "Night Ferry", "2025", "Ambient",
                           "AAC-LC in M4A, iTunes tags"};

// A cover encoded as JPEG, with its size in pixels.
struct Cover {
    // The size is kept beside the bytes because the PICTURE block and the M4A's picture stream
    // state it separately. make_library takes empty bytes to mean that painting failed.
    std::string jpeg;
    int width, height;
};

// libsndfile encodes into memory, so that the FLAC is written in one piece like every other file.
struct MemoryFile {
    // A growing byte string with a position, driven by the memory_ functions below. Both
    // libsndfile and libavformat write through it, and both go back to fill in sizes, so writes
    // must be able to overwrite as well as append.
    std::string bytes;
    sf_count_t at = 0;
};
sf_count_t memory_length(void* f) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(f)->bytes.size()); }
sf_count_t memory_seek(sf_count_t offset, int whence, void* f) {
    MemoryFile& m = *static_cast<MemoryFile*>(f);
    // SEEK_SET and anything unknown count from the start. A target before the start is refused and
    // the position kept; one past the end is accepted.
    const sf_count_t base = whence == SEEK_CUR ? m.at : whence == SEEK_END ? memory_length(f) : 0;
    if (base + offset < 0) return -1;
    m.at = base + offset;
    return m.at;
}
sf_count_t memory_read(void* to, sf_count_t count, void* f) {
    MemoryFile& m = *static_cast<MemoryFile*>(f);
    // Limits the count to what is left, and to 0 when the position lies past the end, where the
    // difference would be negative.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, memory_length(f) - m.at));
    if (n > 0) memcpy(to, m.bytes.data() + m.at, static_cast<size_t>(n));
    m.at += n;
    return n;
}
sf_count_t memory_write(const void* from, sf_count_t count, void* f) {
    MemoryFile& m = *static_cast<MemoryFile*>(f);
    // Grows the string only when the write passes its end: 80 bytes at position 50 of a 100-byte
    // file give 130 bytes, of which 50 are overwritten. A gap left by a seek past the end is
    // filled with NULs.
    if (static_cast<size_t>(m.at + count) > m.bytes.size()) m.bytes.resize(static_cast<size_t>(m.at + count));
    memcpy(&m.bytes[static_cast<size_t>(m.at)], from, static_cast<size_t>(count));
    m.at += count;
    return count;
}
sf_count_t memory_tell(void* f) { return static_cast<MemoryFile*>(f)->at; }

// A mono FLAC with the track's texts as Vorbis comments; empty when libsndfile refuses.
std::string flac_bytes(const std::vector<int16_t>& samples, int rate, const TrackTexts& t) {
    MemoryFile file;
    SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!f) {
        // With no handle to ask, libsndfile gives the error of the failed open for a null pointer.
        fprintf(stderr, "make_demo: cannot encode FLAC: %s\n", sf_strerror(nullptr));
        return "";
    }
    // The texts are set before the first sample is written because the comment block comes ahead
    // of the audio in the file.
    sf_set_string(f, SF_STR_TITLE, t.title);
    sf_set_string(f, SF_STR_ARTIST, t.artist);
    sf_set_string(f, SF_STR_ALBUM, t.album);
    sf_set_string(f, SF_STR_DATE, t.date);
    sf_set_string(f, SF_STR_GENRE, t.genre);
    sf_set_string(f, SF_STR_COMMENT, t.comment);
    const sf_count_t count = static_cast<sf_count_t>(samples.size());
    // A short write must not pass as success, so the result is remembered and judged after
    // closing.
    const bool whole = sf_write_short(f, samples.data(), count) == count;
    // Closing writes out what the encoder still holds and completes the header, so file.bytes may
    // be read only afterwards.
    sf_close(f);
    return whole ? file.bytes : "";
}

// The body of a FLAC PICTURE block holding a JPEG front cover. Ogg Opus carries the same bytes,
// in base64, as its METADATA_BLOCK_PICTURE comment.
std::string picture_block(const Cover& cover) {
    // Eight 32-bit fields and the ten characters of the MIME type, 42 bytes in all, stand before
    // the JPEG data. The numbers are big-endian in both uses, even inside an Opus comment, whose
    // own lengths are little-endian.
    std::string body;
    put_u32be(body, 3);  // front cover
    // The length of the MIME type that follows; it must change together with it.
    put_u32be(body, 10);
    body += "image/jpeg";
    put_u32be(body, 0);  // no description
    put_u32be(body, cover.width);
    put_u32be(body, cover.height);
    // Bits per pixel.
    put_u32be(body, 24);
    put_u32be(body, 0);  // not indexed
    put_u32be(body, static_cast<uint32_t>(cover.jpeg.size()));
    return body + cover.jpeg;
}

// Puts a JPEG front cover into a FLAC as a PICTURE block right after STREAMINFO.
bool add_flac_picture(std::string& flac, const Cover& cover) {
    // The "fLaC" marker, the 4-byte block header and the 34 bytes of STREAMINFO, which the format
    // requires to come first: 42 bytes.
    constexpr size_t STREAMINFO_END = 4 + 4 + 34;
    // Also catches the empty string that flac_bytes returns on failure, so the caller need not
    // test for it separately. The string is left unchanged.
    if (flac.size() < STREAMINFO_END || flac.compare(0, 4, "fLaC") != 0) return false;
    const std::string body = picture_block(cover);
    // A block header has 24 bits for the length, so a body of 16 MB or more cannot be described.
    if (body.size() >= (1u << 24)) return false;
    // The top bit marks the last metadata block and 6 is the PICTURE type. If STREAMINFO was the
    // last block, the new header starts with 0x86 and takes over the mark; otherwise it starts
    // with 0x06.
    std::string block(1, static_cast<char>((flac[4] & 0x80) | 6));  // last when STREAMINFO was
    // The 24-bit length is written as its top byte and then the lower sixteen bits: 0x012345
    // becomes 01 23 45.
    block += static_cast<char>(body.size() >> 16);
    put_u16be(block, body.size() & 0xFFFF);
    // Another block now follows STREAMINFO, so its last-block mark has to go, or a decoder would
    // take the picture for audio. This must come after the mark has been copied above.
    flac[4] = static_cast<char>(flac[4] & 0x7F);
    flac.insert(STREAMINFO_END, block + body);
    return true;
}

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t v = 0;
        // Packs three bytes into 24 bits, with zeros for those missing at the end. The cast stops
        // bytes from 0x80 up from being sign-extended over their neighbours.
        for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0);
        // n input bytes yield n + 1 digits, and '=' fills the rest of the four. The single byte
        // "M" (0x4D) gives "TQ==", two bytes give three digits and one '='. Empty input gives an
        // empty text.
        for (size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

// A mono Ogg Opus stream at OPUS_BITRATE: the OpusHead and OpusTags pages, then 20 ms packets.
// The first packet's samples hold the encoder's look-ahead (the pre-skip a decoder drops) and the
// last page's granule position ends the stream at the last real sample. Empty when libopus refuses.
std::string opus_bytes(const std::vector<int16_t>& samples, const TrackTexts& t, const Cover& cover) {
    // 960 samples, 20 ms at 48 kHz, which is one of the frame lengths Opus accepts.
    constexpr int FRAME = OPUS_RATE / 50;
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(OPUS_RATE, 1, OPUS_APPLICATION_AUDIO, &error);
    if (!encoder) {
        fprintf(stderr, "make_demo: cannot encode Opus: %s\n", opus_strerror(error));
        return "";
    }
    opus_int32 pre_skip = 0;
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(OPUS_BITRATE));
    // Asked of this encoder instead of assumed; the value goes into OpusHead and into the end
    // position, and the two must agree for the length to come out right.
    opus_encoder_ctl(encoder, OPUS_GET_LOOKAHEAD(&pre_skip));

    std::string out;
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x56455350);  // a fixed serial number: the same bytes every run
    ogg_int64_t packet_number = 0;
    // Each header packet ends its page, so that the audio starts on a page of its own.
    auto put_packet = [&](const unsigned char* data, size_t size, ogg_int64_t granule, bool header, bool last) {
        ogg_packet p{};
        // The cast only satisfies libogg's interface. ogg_stream_packetin copies the bytes, so the
        // same packet buffer can be used for the next frame.
        p.packet = const_cast<unsigned char*>(data);
        p.bytes = static_cast<long>(size);
        // The first packet has to be marked as the beginning of the stream, which works because
        // the count is raised only further down.
        p.b_o_s = packet_number == 0;
        p.e_o_s = last;
        p.granulepos = granule;
        p.packetno = packet_number++;
        ogg_stream_packetin(&stream, &p);
        ogg_page page;
        // Headers and the last packet are forced out with a flush; in between, pageout hands over
        // a page only once enough data has gathered. The loop runs until libogg has no page left
        // to give.
        while (header || last ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
            out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
        }
    };
    auto put_header = [&](const std::string& h) { put_packet(reinterpret_cast<const unsigned char*>(h.data()), h.size(), 0, true, false); };

    std::string head = "OpusHead";
    head += '\x01';  // version
    head += '\x01';  // mono
    // Counted in samples at 48 kHz. Unlike the picture block, the Opus headers are little-endian.
    put_u16le(head, static_cast<unsigned>(pre_skip));
    put_u32le(head, OPUS_RATE);
    put_u16le(head, 0);  // no output gain
    head += '\0';        // channel mapping family 0
    put_header(head);

    // Vorbis-style KEY=value entries. They carry their length in front and have no terminator; the
    // last one holds the cover as base64 text because comments must be text.
    const std::string comments[] = {std::string("TITLE=") + t.title, std::string("ARTIST=") + t.artist,
                                    std::string("ALBUM=") + t.album, std::string("DATE=") + t.date,
                                    std::string("GENRE=") + t.genre, std::string("COMMENT=") + t.comment,
                                    "METADATA_BLOCK_PICTURE=" + base64(picture_block(cover))};
    const std::string vendor = opus_get_version_string();
    std::string tags = "OpusTags";
    // The vendor text comes first, then the number of comments, then the comments, each text after
    // its length.
    put_u32le(tags, static_cast<uint32_t>(vendor.size()));
    tags += vendor;
    put_u32le(tags, static_cast<uint32_t>(std::size(comments)));
    for (const std::string& c : comments) {
        put_u32le(tags, static_cast<uint32_t>(c.size()));
        tags += c;
    }
    put_header(tags);

    // The encoder's output lags by pre_skip samples, so that much more has to be encoded for the
    // last real sample to come out.
    const size_t end = static_cast<size_t>(pre_skip) + samples.size();
    std::vector<opus_int16> pcm(samples);
    // Rounds up to whole frames of silence-padded input. If pre_skip is 312 and there are 96000
    // samples, end is 96312 and the buffer grows to 101 frames, 96960 samples.
    pcm.resize((end + FRAME - 1) / FRAME * FRAME, 0);
    // Far more than needed: at 48 kbps a 20 ms frame averages 120 bytes.
    unsigned char packet[4000];
    bool encoded = true;
    for (size_t at = 0; at < end && encoded; at += FRAME) {
        const opus_int32 size = opus_encode(encoder, &pcm[at], FRAME, packet, sizeof packet);
        // A negative size is an error code. It ends the loop, and the stream and the encoder are
        // still released below before the empty result is returned.
        encoded = size > 0;
        const bool last = at + FRAME >= end;
        // A packet's granule position is the sample count at its end. The last one gives the real
        // end instead: 96312 and not 96960 in the example above, which tells a decoder to drop the
        // padding.
        if (encoded) put_packet(packet, static_cast<size_t>(size), static_cast<ogg_int64_t>(last ? end : at + FRAME), false, last);
    }
    ogg_stream_clear(&stream);
    opus_encoder_destroy(encoder);
    return encoded ? out : "";
}

// libavformat writes the M4A into memory through these; the MP4 muxer seeks back to fill in the
// sizes of the atoms it has written.
int memory_avio_write(void* f, uint8_t* from, int count) {
    return static_cast<int>(memory_write(from, count, f));
}
int64_t memory_avio_seek(void* f, int64_t offset, int whence) {
    // With this flag libavformat asks for the size and does not want the position moved.
    if (whence & AVSEEK_SIZE) return memory_length(f);
    // AVSEEK_FORCE is a hint added to the mode and has to be removed, or memory_seek would not
    // recognise SEEK_CUR or SEEK_END.
    return memory_seek(offset, whence & ~AVSEEK_FORCE, f);
}

// The FFmpeg objects of one M4A encoding, freed together whichever step fails.
struct M4aJob {
    // Starts empty and is filled in step by step by m4a_bytes, which can therefore return from any
    // point. The destructor copes with members that are still null.
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    // The two allocations here can fail; m4a_bytes tests both before using them.
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    ~M4aJob() {
        // The I/O context is supplied by m4a_bytes, so avformat_free_context would not release it.
        // The buffer is freed through pb because libavformat may have replaced the one first
        // passed in, and both must go while format still exists.
        if (format && format->pb) {
            av_freep(&format->pb->buffer);
            avio_context_free(&format->pb);
        }
        avformat_free_context(format);
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    // Hands every packet the encoder has ready to the muxer, in the audio stream's time base.
    bool drain() {
        int got;
        while ((got = avcodec_receive_packet(encoder, packet)) == 0) {
            // The encoder counts in samples, but avformat_write_header may have chosen another
            // unit for the stream, so the times are converted for each packet.
            av_packet_rescale_ts(packet, encoder->time_base, format->streams[0]->time_base);
            // The audio stream is the first one m4a_bytes creates.
            packet->stream_index = 0;
            const int written = av_write_frame(format, packet);
            // av_write_frame leaves the packet's reference with the caller, so it is dropped here
            // before the packet is used again.
            av_packet_unref(packet);
            if (written < 0) return false;
        }
        // EAGAIN means that the encoder wants more input, EOF that it has been emptied after the
        // final null frame. Both are normal ends; anything else is an error.
        return got == AVERROR(EAGAIN) || got == AVERROR_EOF;
    }
};

// A mono M4A (AAC-LC through FFmpeg's own encoder, the "ipod" muxer) with iTunes tags and the
// cover as an attached picture, which the muxer writes as the 'covr' atom. Bit-exact flags keep
// the encoder's version out of the file. Empty when FFmpeg refuses.
std::string m4a_bytes(const std::vector<int16_t>& samples, int rate, const TrackTexts& t, const Cover& cover) {
    av_log_set_level(AV_LOG_WARNING);  // not the encoder's closing report
    // Declared before job, so that it is destroyed after it: the I/O context in job points at this
    // object.
    MemoryFile file;
    M4aJob job;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!job.frame || !job.packet || !codec || avformat_alloc_output_context2(&job.format, nullptr, "ipod", nullptr) < 0 ||
        !(job.encoder = avcodec_alloc_context3(codec)))
        return "";
    AVCodecContext* enc = job.encoder;
    // Planar floats, the sample format that FFmpeg's AAC encoder takes.
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = rate;
    av_channel_layout_default(&enc->ch_layout, 1);
    enc->bit_rate = M4A_BITRATE;
    enc->profile = FF_PROFILE_AAC_LOW;
    // One tick a sample, so a frame's time is simply the index of its first sample.
    enc->time_base = {1, rate};
    // The global header makes the encoder put its configuration into the codec parameters, where
    // MP4 needs it, and not into the packets. The flags have to be set before the encoder is
    // opened.
    enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER | AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(enc, codec, nullptr) < 0) return "";

    AVFormatContext* fmt = job.format;
    fmt->flags |= AVFMT_FLAG_BITEXACT;
    fmt->url = av_strdup(M4A_NAME);  // the muxer warns about a name that is not .m4a
    // Created before the picture so that it gets index 0, which drain relies on.
    AVStream* audio = avformat_new_stream(fmt, nullptr);
    AVStream* picture = avformat_new_stream(fmt, nullptr);
    // Copied after avcodec_open2, since opening the encoder is what fills in its configuration
    // data.
    if (!audio || !picture || avcodec_parameters_from_context(audio->codecpar, enc) < 0) return "";
    audio->time_base = enc->time_base;
    // The picture has no encoder of its own: the JPEG is passed through as it is, so its
    // parameters are filled in by hand.
    picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
    picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    picture->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    picture->codecpar->width = cover.width;
    picture->codecpar->height = cover.height;
    const std::pair<const char*, const char*> tags[] = {{"title", t.title}, {"artist", t.artist}, {"album", t.album},
                                                        {"date", t.date},   {"genre", t.genre},   {"comment", t.comment}};
    for (const auto& [key, value] : tags) av_dict_set(&fmt->metadata, key, value, 0);
    constexpr int IO_BUFFER = 4096;
    // Must come from av_malloc, because libavformat may free or replace the buffer.
    auto* io_buffer = static_cast<unsigned char*>(av_malloc(IO_BUFFER));
    if (!io_buffer) return "";
    fmt->pb = avio_alloc_context(io_buffer, IO_BUFFER, 1, &file, nullptr, memory_avio_write, memory_avio_seek);
    if (!fmt->pb) {
        // Without a context the buffer is still owned here and M4aJob knows nothing of it.
        av_free(io_buffer);
        return "";
    }
    // Needs both streams, the tags and the I/O context in place, and has to come before the first
    // packet.
    if (avformat_write_header(fmt, nullptr) < 0) return "";

    // The cover goes in as one key-frame packet at time 0, ahead of the audio.
    if (av_new_packet(job.packet, static_cast<int>(cover.jpeg.size())) < 0) return "";
    memcpy(job.packet->data, cover.jpeg.data(), cover.jpeg.size());
    job.packet->stream_index = picture->index;
    job.packet->flags |= AV_PKT_FLAG_KEY;
    job.packet->pts = job.packet->dts = 0;
    const int pictured = av_write_frame(fmt, job.packet);
    av_packet_unref(job.packet);
    if (pictured < 0) return "";

    AVFrame* frame = job.frame;
    frame->format = enc->sample_fmt;
    frame->sample_rate = rate;
    // The frame size is known once the encoder is open, and av_frame_get_buffer below uses it to
    // size the buffer, so it has to be set first. Later frames can be shorter but not longer.
    frame->nb_samples = enc->frame_size;
    if (av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0) return "";
    // Steps by whole encoder frames: with a frame size of 1024, 2500 samples go in as 1024, 1024
    // and 452.
    for (size_t at = 0; at < samples.size(); at += static_cast<size_t>(enc->frame_size)) {
        // The encoder may still refer to the data of the previous frame. This gives the frame a
        // buffer of its own in that case, so the samples below do not overwrite it.
        if (av_frame_make_writable(frame) < 0) return "";
        // The encoder takes a shorter last frame.
        frame->nb_samples = static_cast<int>(std::min<size_t>(enc->frame_size, samples.size() - at));
        auto* to = reinterpret_cast<float*>(frame->data[0]);
        // Division by 32768 maps the 16-bit range onto -1 up to just below 1.
        for (int i = 0; i < frame->nb_samples; ++i) to[i] = samples[at + i] / 32768.0f;
        frame->pts = static_cast<int64_t>(at);
        // The output is fetched after every frame, as an encoder whose packets are left waiting
        // can refuse more input.
        if (avcodec_send_frame(enc, frame) < 0 || !job.drain()) return "";
    }
    // The null frame tells the encoder to release what it still holds. The trailer may be written
    // only after those packets, since it completes the index of the file.
    if (avcodec_send_frame(enc, nullptr) < 0 || !job.drain() || av_write_trailer(fmt) < 0) return "";
    // Moves what is left in the I/O buffer into file before its bytes are copied out.
    avio_flush(fmt->pb);
    return file.bytes;
}

// Three bytes of marker, three fields of 30, 4 for the year, 30 for the comment and 1 for the
// genre make exactly 128. Readers look for the tag in the last 128 bytes, so it has to be appended
// after the audio.
std::string id3v1_tag(const EncodedTrack& t) {
    std::string tag = "TAG";
    put_field(tag, t.title, 30);
    put_field(tag, t.artist, 30);
    put_field(tag, t.album, 30);
    put_field(tag, t.year, 4);
    put_field(tag, t.comment, 30);
    tag += static_cast<char>(t.genre);
    return tag;
}

// Cuts a 56 kbps CBR MP3 after its first `seconds` (the last frame may end cut short, which the
// decoder passes over): the demo stays small.
void keep_seconds(std::string& mp3, int seconds) {
    // 56000 bits a second are 7000 bytes, so 5 seconds keep 35000 bytes. The figure holds only for
    // a file of that constant bit rate; a shorter file is left as it is.
    size_t bytes = static_cast<size_t>(seconds) * 56000 / 8;
    if (mp3.size() > bytes) mp3.resize(bytes);
}

struct ModernTexts {
    const char* title;
    const char* artist;
    const char* comment;
};
const ModernTexts REVERIE = {"R\xC3\xAAverie", "Ensemble \xC3\x89toile", "ID3v2.4 only, UTF-8"};
// 夕凪の港 (evening calm in the harbour), by ヴェスパー・トリオ (the Vesper Trio).
const ModernTexts YUNAGI = {"\xE5\xA4\x95\xE5\x87\xAA\xE3\x81\xAE\xE6\xB8\xAF",
                            "\xE3\x83\xB4\xE3\x82\xA7\xE3\x82\xB9\xE3\x83\x91\xE3\x83\xBC\xE3\x83\xBB"
                            "\xE3\x83\x88\xE3\x83\xAA\xE3\x82\xAA",
                            "ID3v2.4, Japanese"};

// An ID3v2.4 tag of UTF-8 texts with a front cover, the kind of tag most MP3s carry today.
std::string id3v2_tag(const std::string& cover, const ModernTexts& texts) {
    // Seven bits to a byte with the top bit clear, so that a size cannot look like the start of an
    // MPEG frame: 300 becomes 00 00 02 2C, that is 2 * 128 + 44. Sizes up to 2^28 - 1 fit.
    auto syncsafe = [](size_t v) {
        return std::string{char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
    };
    // The size counts the body only, not the frame's ten header bytes; the two NULs are its flags.
    auto frame = [&](const char* id, const std::string& body) { return id + syncsafe(body.size()) + std::string(2, '\0') + body; };
    // The leading byte 3 declares the text to be UTF-8.
    auto text = [&](const char* id, const std::string& value) { return frame(id, "\x03" + value); };
    // The strings with NULs inside are built with an explicit length, 5 and 14, as they would
    // otherwise end at the first NUL. The language code is a literal of its own because "\x03eng"
    // would read the e as another hex digit. In APIC the bytes are the text encoding, the MIME
    // type, 3 for a front cover and an empty description.
    std::string frames = text("TIT2", texts.title) + text("TPE1", texts.artist) +
                         text("TALB", "Caf\xC3\xA9 Lumi\xC3\xA8re") + text("TDRC", "2025") + text("TCON", "Ambient") +
                         frame("COMM", std::string("\x03" "eng\0", 5) + texts.comment) +
                         frame("APIC", std::string("\0image/jpeg\0\x03\0", 14) + cover);
    // Version 4, revision 0 and no flags, then the size of the frames without this 10-byte header.
    return "ID3" + std::string("\x04\0\0", 3) + syncsafe(frames.size()) + frames;
}

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // An empty file also counts as read and gives an empty text; only a file that cannot be opened
    // returns false.
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// Prints the message itself, so callers just pass the failure on.
bool write_whole(const std::string& path, const std::string& bytes) {
    if (write_file_atomically(path.c_str(), bytes.data(), bytes.size())) return true;
    fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
    return false;
}

bool make_dir(const std::string& path) {
    // An existing directory is fine, so the tool can be run again over the same library. The
    // parent has to exist.
    if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
    fprintf(stderr, "make_demo: cannot create %s: %s\n", path.c_str(), strerror(errno));
    return false;
}

std::string in_dir(const std::string& dir, const char* sub, const std::string& name) {
    return *sub ? dir + "/" + sub + "/" + name : dir + "/" + name;
}

// ---------------------------------------------------------------- the tracker module

// Amiga periods for C-1 .. B-3.
const uint16_t PERIODS[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                              428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                              214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// One sample slot. The byte count has to be even, because the module stores lengths in 16-bit
// words.
struct ModSample {
    const char* name;
    std::vector<int8_t> data;
    int volume;
    bool looped;
    // Follows from the length of the wave. At C-1 a sample plays at a quarter of the C-3 rate of
    // 16574 Hz, about 4143 bytes a second: a cycle of 16 bytes then sounds at 259 Hz, near midi
    // 60, one of 32 an octave lower at 48, and one of 64 at 36.
    int lowest_midi;  // the MIDI note that the period of C-1 sounds
};

struct Cell {
    int sample = 0;  // 1-based, 0 for none
    int midi = 0;    // 0 for no note
    int effect = 0, param = 0;
};

constexpr int ROWS = 64, CHANNELS = 4;
using Pattern = std::vector<Cell>;  // ROWS x CHANNELS

// Samples one turn of a wave, which the module then loops. The shapes stay within -1 to 1, so the
// amplitude must not exceed 127. The triangle with 64 steps and 110 runs from -110 at step 0 to
// 110 at step 32.
std::vector<int8_t> cycle(int length, double (*shape)(double), double amplitude) {
    std::vector<int8_t> d(length);
    for (int i = 0; i < length; ++i) d[i] = static_cast<int8_t>(std::lround(amplitude * shape(double(i) / length)));
    return d;
}

// Six parts square and four parts triangle: the value climbs from 0.2 to 1 in the first half and
// falls from -0.2 to -1 in the second, which sounds softer than a plain square.
double soft_square(double x) { return 0.6 * (x < 0.5 ? 1 : -1) + 0.4 * (x < 0.5 ? 4 * x - 1 : 3 - 4 * x); }
double triangle(double x) { return x < 0.5 ? 4 * x - 1 : 3 - 4 * x; }
double organ(double x) { return 0.8 * std::sin(2 * PI * x) + 0.2 * std::sin(4 * PI * x); }

std::vector<int8_t> drum(int length, bool kick) {
    std::vector<int8_t> d(length);
    // A generator of its own from the fixed seed, so the sample does not depend on what was
    // rendered before.
    Noise noise;
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / 16574.0;  // played at C-3
        double v;
        if (kick) {
            // Falls from 160 Hz towards 50 Hz. The rate is the one at which a C-3 note plays the
            // sample, so the drum must be triggered on that note to sound at this pitch.
            phase += 2 * PI * (50 + 110 * std::exp(-t * 35)) / 16574.0;
            v = std::sin(phase) * std::exp(-t * 10);
        } else {
            v = noise.next() * std::exp(-t * 45);
        }
        // The factor 120 leaves the result inside the 8-bit range.
        d[i] = static_cast<int8_t>(std::lround(120 * v));
    }
    return d;
}

// Writes the lead and the bass from eighth-note steps (two rows each) into one channel, with a
// volume slide after every note so that notes fade like plucked ones.
void put_line(std::vector<Pattern>& pats, int channel, int sample, const std::vector<int>& steps, int volume, int slide) {
    for (size_t k = 0; k < steps.size(); ++k) {
        for (int half = 0; half < 2; ++half) {
            // Step 40 starts at row 80, which is row 16 of the second pattern. pats must hold two
            // rows for every step; the index is not checked.
            const size_t row = 2 * k + half;
            Cell& c = pats[row / ROWS][(row % ROWS) * CHANNELS + channel];
            if (half == 0 && steps[k] > 0) {
                // Effect C sets the volume on the row where the note starts, which undoes the
                // slide of the note before.
                c = {sample, steps[k], 0xC, volume};
            } else if (half == 0 && steps[k] == REST) {
                // A rest sets the volume to 0, and the slide on its second row has nothing left to
                // lower.
                c.effect = 0xC, c.param = 0;
            } else {
                // Reached on the second row of a step and on both rows of a HOLD: effect A with a
                // value in the low digit lowers the volume bit by bit, so a long note fades
                // further.
                c.effect = 0xA, c.param = slide;
            }
        }
    }
}

std::string mod_bytes() {
    // Cells refer to these by position counting from 1, so the order is fixed by the numbers used
    // below: 1 lead, 2 bass, 3 chime, 4 kick, 5 hat. Notes must lie within 36 semitones from
    // lowest_midi.
    std::vector<ModSample> samples = {
        {"lead", cycle(16, soft_square, 90), 48, true, 60},
        {"bass", cycle(64, triangle, 110), 44, true, 36},
        {"chime", cycle(32, organ, 100), 20, true, 48},
        {"kick", drum(2200, true), 60, false, 48},  // drums are played at C-3 (midi 72)
        {"hat", drum(500, false), 24, false, 48},
    };
    // Eight bars of 16 rows fill the two patterns of 64 rows exactly; the lead has the matching 64
    // steps.
    const std::vector<Chord> chords = {{36, 60, 64, 67}, {45, 60, 64, 69}, {41, 60, 65, 69}, {43, 62, 67, 71},
                                       {36, 60, 64, 67}, {45, 60, 64, 69}, {41, 60, 65, 69}, {36, 60, 64, 67}};
    const std::vector<int> lead = {
        76, HOLD, 79, HOLD, 84, HOLD, 79, HOLD,   81, HOLD, HOLD, HOLD, 76, HOLD, HOLD, HOLD,
        77, HOLD, 81, HOLD, 84, HOLD, 81, HOLD,   79, HOLD, 83, HOLD, 86, HOLD, HOLD, HOLD,
        88, HOLD, 86, 84, HOLD, 79, HOLD, HOLD,   81, HOLD, 84, HOLD, 88, HOLD, HOLD, HOLD,
        89, 88, 86, HOLD, 84, HOLD, 81, HOLD,     84, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD, HOLD};
    std::vector<int> bass;
    // The root on eighths 0 and 4 and its octave on 6: a bass of 36 gives 36, three HOLDs, 36,
    // HOLD, 48, HOLD.
    for (const Chord& c : chords)
        for (int k = 0; k < 8; ++k) bass.push_back(k == 0 || k == 4 ? c.bass : k == 6 ? c.bass + 12 : HOLD);

    std::vector<Pattern> pats(2, Pattern(ROWS * CHANNELS));
    put_line(pats, 0, 1, lead, 48, 0x01);
    put_line(pats, 1, 2, bass, 44, 0x01);
    for (size_t bar = 0; bar < chords.size(); ++bar) {
        const int tones[4] = {chords[bar].a, chords[bar].b, chords[bar].c, chords[bar].b};
        for (int r = 0; r < 16; ++r) {
            const size_t row = bar * 16 + r;
            // Rows are counted through the whole piece and then split: bar 5, row 3 is row 83,
            // which is row 19 of the second pattern.
            Cell& arp = pats[row / ROWS][(row % ROWS) * CHANNELS + 2];
            Cell& beat = pats[row / ROWS][(row % ROWS) * CHANNELS + 3];
            const bool last_bar = bar + 1 == chords.size();
            // One chime note a row, an octave higher in the second half of the bar. The highest,
            // 71 + 12 = 83, is the 36th semitone of this sample, so a higher chord would be
            // clamped to a wrong note. In the last bar the figure stops after 8 rows and fades.
            if (!last_bar || r < 8) arp = {3, tones[r % 4] + 12 * (r / 8 % 2), 0, 0};
            else arp.effect = 0xA, arp.param = 1;
            // Kicks fall on rows 0 and 8 and hats on 4 and 12; in odd bars the hats also fill the
            // other even rows.
            if (r % 8 == 0) beat = {4, 72, 0, 0};
            else if (r % 4 == 0 || (r % 2 == 0 && bar % 2)) beat = {5, 72, 0, 0};
        }
    }
    // Cell 3 is the first row's drum channel. Setting only the effect keeps the kick there, and it
    // has to come after the loop above, which replaces the whole cell.
    for (Pattern& p : pats) p[3].effect = 0xF, p[3].param = 6;  // speed 6: a row lasts 0.12 s

    std::string out;
    put_field(out, "Pebble Dance", 20);
    // The format has 31 sample slots of 30 bytes whether used or not; leaving some out would shift
    // everything after them.
    for (int i = 0; i < 31; ++i) {
        if (i < static_cast<int>(samples.size())) {
            const ModSample& s = samples[i];
            put_field(out, s.name, 22);
            // Lengths and loop points are big-endian and count words of two bytes: the kick's 2200
            // bytes are written as 1100.
            put_u16be(out, s.data.size() / 2);
            out += '\0';  // finetune
            out += static_cast<char>(s.volume);
            put_u16be(out, 0);
            // The loop starts at 0 and covers the whole sample, which holds exactly one turn of
            // the wave. A length of one word means no loop.
            put_u16be(out, s.looped ? s.data.size() / 2 : 1);
        } else {
            out += std::string(30, '\0');
            out[out.size() - 1] = 1;  // loop length 1 word: no loop
        }
    }
    // The number of positions to play, which equals the number of patterns as each is played once.
    out += static_cast<char>(pats.size());
    out += static_cast<char>(127);
    // The order table has 128 entries whatever the song length; here it starts 0, 1.
    std::string order(128, '\0');
    for (size_t i = 0; i < pats.size(); ++i) order[i] = static_cast<char>(i);
    out += order;
    // Tells players that the file has 31 samples and 4 channels.
    out += "M.K.";
    for (const Pattern& p : pats) {
        for (const Cell& c : p) {
            unsigned period = 0;
            if (c.midi > 0) {
                // A cell with a note must name a sample, because number 0 would index before the
                // start of the list.
                const ModSample& s = samples[c.sample - 1];
                // Turns the note into a step of the period table for this sample: a drum at 72
                // with a lowest note of 48 gives 24, C-3, period 214.
                const int index = std::clamp(c.midi - s.lowest_midi, 0, 35);
                period = PERIODS[index];
            }
            // Packs a cell into four bytes, with the sample number split over the first and third.
            // The lead's first cell, sample 1, note 76 (period 339, 0x153), effect C, volume 48,
            // becomes 01 53 1C 30.
            out += static_cast<char>((c.sample & 0xF0) | (period >> 8));
            out += static_cast<char>(period & 0xFF);
            out += static_cast<char>(((c.sample & 0x0F) << 4) | c.effect);
            out += static_cast<char>(c.param);
        }
    }
    // The sample data follows the patterns without any marks between, in slot order; players find
    // each one by adding up the lengths.
    for (const ModSample& s : samples) out.append(reinterpret_cast<const char*>(s.data.data()), s.data.size());
    return out;
}

// ---------------------------------------------------------------- covers

struct Rgbf {
    // Channels from 0 to 255 as fractions, so that many blended layers do not add up rounding
    // errors.
    double r, g, b;
};

// A picture painted from back to front: each call covers or blends over what is there, so the
// order of the calls is part of the design. surface converts the result at the end.
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h), px_(static_cast<size_t>(w) * h) {}
    void gradient(Rgbf top, Rgbf bottom) {
        for (int y = 0; y < h_; ++y) {
            // Runs from 0 in the top row to 1 in the bottom row, so the canvas must be more than
            // one row high.
            const double k = double(y) / (h_ - 1);
            for (int x = 0; x < w_; ++x)
                at(x, y) = {top.r + (bottom.r - top.r) * k, top.g + (bottom.g - top.g) * k, top.b + (bottom.b - top.b) * k};
        }
    }
    // A soft light: full colour inside `core`, fading out to `radius`.
    void glow(double cx, double cy, double core, double radius, Rgbf c, double strength) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const double d = std::hypot(x - cx, y - cy);
                // The light falls off with the square of the remaining distance: with a core of 18
                // and a radius of 60, a point 39 away is halfway out and gets a quarter of the
                // strength.
                double k = d <= core ? 1.0 : d >= radius ? 0.0 : std::pow(1 - (d - core) / (radius - core), 2);
                k *= strength;
                Rgbf& p = at(x, y);
                // Moves the pixel towards the light's colour by the share k. The limit of 1 keeps
                // a strength above 1 from overshooting that colour.
                p = {p.r + (c.r - p.r) * std::min(1.0, k), p.g + (c.g - p.g) * std::min(1.0, k), p.b + (c.b - p.b) * std::min(1.0, k)};
            }
    }
    void band(int y0, int y1, Rgbf c) {
        // Rows y0 up to but not including y1, clipped to the canvas.
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = 0; x < w_; ++x) at(x, y) = c;
    }
    // The caller owns the surface and must free it; null when SDL cannot create it.
    SDL_Surface* surface() const {
        SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w_, h_, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0);
        if (!s) return nullptr;
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                const Rgbf& p = px_[static_cast<size_t>(y) * w_ + x];
                // Uses the pitch because SDL may pad the rows.
                Uint8* q = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 3;
                const Uint32 v = SDL_MapRGB(s->format, byte(p.r), byte(p.g), byte(p.b));
                // Stores the mapped pixel lowest byte first, the order in which jpeg_bytes puts it
                // together again.
                q[0] = v & 0xFF, q[1] = (v >> 8) & 0xFF, q[2] = (v >> 16) & 0xFF;
            }
        return s;
    }

private:
    static Uint8 byte(double v) { return static_cast<Uint8>(std::clamp(v, 0.0, 255.0)); }
    Rgbf& at(int x, int y) { return px_[static_cast<size_t>(y) * w_ + x]; }
    int w_, h_;
    std::vector<Rgbf> px_;
};

void write_caption(SDL_Surface* s, const char* text, int size, int y, SDL_Color colour) {
    // The 1 makes SDL_ttf close the memory stream together with the font. TTF_Init must have been
    // called before.
    TTF_Font* font = TTF_OpenFontRW(SDL_RWFromConstMem(asset_font, static_cast<int>(asset_font_size)), 1, size);
    // Without a font the picture simply stays without its text; the caller is not told.
    if (!font) return;
    SDL_Surface* t = TTF_RenderText_Blended(font, text, colour);
    if (t) {
        // Centres the text across the picture; SDL takes only the position from this rectangle.
        SDL_Rect at{static_cast<Sint16>((s->w - t->w) / 2), static_cast<Sint16>(y), 0, 0};
        SDL_BlitSurface(t, nullptr, s, &at);
        SDL_FreeSurface(t);
    }
    TTF_CloseFont(font);
}

// The album cover: lanterns over a dusky harbour. Wider than the picture box, so it is scaled.
SDL_Surface* evening_set_cover() {
    Canvas c(300, 300);
    c.gradient({24, 20, 70}, {238, 128, 70});
    c.glow(220, 70, 18, 60, {255, 246, 214}, 1.0);
    c.band(232, 300, {20, 24, 52});
    const double lanterns[][2] = {{50, 150}, {95, 128}, {145, 160}, {190, 138}, {250, 170}};
    for (const auto& l : lanterns) {
        c.glow(l[0], l[1], 7, 34, {255, 196, 90}, 0.9);
        // A lantern's height above the water is squeezed to half in its mirror image: one at y 150
        // is reflected at 247. The water's band starts at 232 and was painted first, or it would
        // cover these.
        c.glow(l[0], 232 + (l[1] - 120) / 2, 2, 14, {255, 170, 80}, 0.5);  // reflections
    }
    SDL_Surface* s = c.surface();
    if (s) {
        write_caption(s, "EVENING SET", 30, 246, {255, 230, 190, 0});
        write_caption(s, "The Vesper Trio", 16, 278, {220, 200, 255, 0});
    }
    return s;
}

// The cover of one track, found by its title; as small as the picture box, so it is not scaled.
SDL_Surface* firefly_cover() {
    Canvas c(150, 150);
    c.gradient({8, 30, 36}, {20, 70, 40});
    const double flies[][2] = {{30, 40}, {70, 25}, {112, 48}, {52, 78}, {98, 90}, {128, 20}, {20, 100}, {80, 56}};
    for (const auto& f : flies) c.glow(f[0], f[1], 2, 14, {230, 255, 120}, 0.95);
    SDL_Surface* s = c.surface();
    if (s) write_caption(s, "Firefly Waltz", 16, 118, {240, 255, 200, 0});
    return s;
}

// A ferry's lights crossing a harbour under the moon, for the FLAC track's PICTURE block.
SDL_Surface* night_ferry_cover() {
    Canvas c(200, 200);
    c.gradient({6, 10, 36}, {34, 46, 100});
    c.glow(150, 48, 12, 44, {235, 240, 255}, 1.0);
    c.band(138, 200, {8, 14, 40});
    // Six lights from x 40 to 110, above the waterline at 138, each with a dimmer one below it.
    for (int x = 40; x <= 110; x += 14) {
        c.glow(x, 128, 2, 10, {255, 214, 120}, 0.95);
        c.glow(x, 150, 1, 8, {255, 190, 100}, 0.45);  // reflections
    }
    SDL_Surface* s = c.surface();
    if (s) {
        write_caption(s, "NIGHT FERRY", 22, 158, {230, 236, 255, 0});
        write_caption(s, "The Vesper Trio", 13, 182, {190, 200, 240, 0});
    }
    return s;
}

// The JPEG of a 24-bit surface, encoded here: the FLAC's cover needs no file of its own.
std::string jpeg_bytes(SDL_Surface* s) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    // libjpeg's standard handler prints a message and exits the program on a fatal error, so the
    // code below checks no results.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and enlarges it as needed. out and size are valid only
    // after jpeg_finish_compress, and the buffer is freed here with free.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = static_cast<JDIMENSION>(s->w);
    c.image_height = static_cast<JDIMENSION>(s->h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Needs the input colour space set above; the quality must come after it, since the defaults
    // would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(s->w) * 3);
    // jpeg_write_scanlines moves next_scanline on, so the loop has no counter of its own.
    while (c.next_scanline < c.image_height) {
        const Uint8* p = static_cast<const Uint8*>(s->pixels) + c.next_scanline * s->pitch;
        for (int x = 0; x < s->w; ++x, p += 3)
            SDL_GetRGB(p[0] | p[1] << 8 | p[2] << 16, s->format, &row[3 * x], &row[3 * x + 1], &row[3 * x + 2]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // Copied before the buffer is freed.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    free(out);
    return bytes;
}

// ---------------------------------------------------------------- the two jobs

bool write_masters(const std::string& dir) {
    // The top directory comes first because each call makes a single level.
    if (!make_dir(dir) || !make_dir(dir + "/mp3") || !make_dir(dir + "/ogg") || !make_dir(dir + "/jpg")) return false;
    for (const EncodedTrack& t : ENCODED) {
        const std::string path = dir + (t.format == MP3 ? "/mp3/" : "/ogg/") + t.name + ".wav";
        if (!write_whole(path, wav_bytes(render(*t.song, MASTER_RATE), MASTER_RATE))) return false;
    }
    if (TTF_Init() < 0) return false;
    // The names tie the pictures to the library: make_library looks for the same names with .jpg.
    struct {
        const char* name;
        SDL_Surface* (*paint)();
    } covers[] = {{"Evening Set", evening_set_cover}, {"Firefly Waltz", firefly_cover}};
    for (const auto& cover : covers) {
        SDL_Surface* s = cover.paint();
        const std::string path = dir + "/jpg/" + cover.name + ".bmp";
        // Covers both a surface that could not be painted and one that could not be saved; freeing
        // a null surface is allowed.
        const bool ok = s && SDL_SaveBMP(s, path.c_str()) == 0;
        SDL_FreeSurface(s);
        if (!ok) {
            fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
            return false;
        }
    }
    TTF_Quit();
    return true;
}

// Reads one of the encoded files in the media directory.
bool read_media(const std::string& path, std::string& out) {
    if (read_whole(path, out)) return true;
    fprintf(stderr, "make_demo: cannot read %s (run tools/make_demo_media.sh to make it)\n", path.c_str());
    return false;
}

// The appended text is how an ID3v1 tag gets behind the audio in the same write.
bool copy_file(const std::string& from, const std::string& to, const std::string& append = "") {
    std::string bytes;
    return read_media(from, bytes) && write_whole(to, bytes + append);
}

// The player's playlist form: a header line, then per entry an information line ended by LF
// and the path ended by CR LF.
std::string playlist_bytes(const std::vector<std::string>& paths) {
    std::string out = "##EXTM3U:\n";
    // One entry for a path /x/a.mp3 is "#EXTINF:", LF, "/x/a.mp3", CR LF; the information line
    // carries no length or title.
    for (const std::string& p : paths) out += "#EXTINF:\n" + p + "\r\n";
    return out;
}

bool make_library(const std::string& target, const std::string& media) {
    // Has to come before realpath, which fails for a path that does not exist.
    if (!make_dir(target)) return false;
    char resolved[PATH_MAX];
    if (!realpath(target.c_str(), resolved)) return false;
    // The absolute path goes into the playlist entries, so they work from any current directory
    // but stop working if the library is moved.
    const std::string dir = resolved;
    // Folders repeat in the table; make_dir accepts one that it has made already.
    for (const EncodedTrack& t : ENCODED)
        if (*t.dir && !make_dir(dir + "/" + t.dir)) return false;

    std::vector<std::string> playlist;
    for (const EncodedTrack& t : ENCODED) {
        const std::string file = std::string(t.name) + extension(t.format);
        const std::string to = in_dir(dir, t.dir, file);
        if (!copy_file(media + "/" + file, to, t.format == MP3 ? id3v1_tag(t) : "")) return false;
        // Kept in table order for the playlist further down, which picks entries by number.
        playlist.push_back(to);
    }
    for (const char* cover : {"Evening Set.jpg", "Firefly Waltz.jpg"})
        if (!copy_file(media + "/" + cover, in_dir(dir, COVER_DIR, cover))) return false;
    // A folder and tracks with UTF-8 names, tagged only with ID3v2 and their covers inside.
    std::string cover, music, small_cover, waltz;
    // Takes the untagged audio from the media directory again and not the library's copies, which
    // already end with an ID3v1 tag.
    if (!read_media(media + "/Evening Set.jpg", cover) || !read_media(media + "/Slow River.mp3", music) ||
        !read_media(media + "/Firefly Waltz.jpg", small_cover) || !read_media(media + "/Firefly Waltz.mp3", waltz))
        return false;
    // The cut is made before the tag is put in front, so the tag and its cover do not count
    // towards the length.
    keep_seconds(music, MODERN_SECONDS);
    keep_seconds(waltz, MODERN_SECONDS);
    if (!make_dir(dir + "/" + MODERN_DIR) ||
        !write_whole(in_dir(dir, MODERN_DIR, MODERN_TRACK), id3v2_tag(cover, REVERIE) + music) ||
        !write_whole(in_dir(dir, MODERN_DIR, JAPANESE_TRACK), id3v2_tag(small_cover, YUNAGI) + waltz))
        return false;
    if (!write_whole(dir + "/" + WAV_NAME, wav_bytes(render(MORNING_BELL, WAV_RATE), WAV_RATE))) return false;
    // The album's three tracks, each with the album's cover inside.
    if (TTF_Init() < 0) return false;
    SDL_Surface* painted = night_ferry_cover();
    Cover cover_inside{"", 0, 0};
    // The size is read while the surface still exists.
    if (painted) cover_inside = {jpeg_bytes(painted), painted->w, painted->h};
    SDL_FreeSurface(painted);
    TTF_Quit();
    if (cover_inside.jpeg.empty()) {
        fprintf(stderr, "make_demo: cannot paint the cover of %s\n", FLAC_DIR);
        return false;
    }
    // A variable of its own because add_flac_picture changes it in place.
    std::string flac = flac_bytes(render(NIGHT_FERRY, FLAC_RATE), FLAC_RATE, FLAC_TEXTS);
    // Encodes all three before anything is written to the album's folder. A failed encoding shows
    // as an empty string and is reported by name in the loop below.
    const std::pair<const char*, std::string> album[] = {
        {FLAC_NAME, add_flac_picture(flac, cover_inside) ? flac : ""},
        {OPUS_NAME, opus_bytes(render(OPEN_WATER, OPUS_RATE), OPUS_TEXTS, cover_inside)},
        {M4A_NAME, m4a_bytes(render(FAR_SHORE, MASTER_RATE), MASTER_RATE, M4A_TEXTS, cover_inside)},
    };
    if (!make_dir(dir + "/" + FLAC_DIR)) return false;
    for (const auto& [name, bytes] : album) {
        if (bytes.empty()) {
            fprintf(stderr, "make_demo: cannot make %s\n", name);
            return false;
        }
        if (!write_whole(in_dir(dir, FLAC_DIR, name), bytes)) return false;
    }
    if (!write_whole(dir + "/" + MOD_NAME, mod_bytes())) return false;

    const std::string skin = media + "/../sample.skin";
    // The skin is optional: if it is missing the library is made without it, but a failed copy is
    // an error.
    if (is_regular_file(skin.c_str()) && !copy_file(skin, dir + "/sample.skin")) return false;

    // A mix across the folders, in an order of its own.
    const std::vector<std::string> mix = {playlist[2], dir + "/" + WAV_NAME, playlist[3], in_dir(dir, FLAC_DIR, FLAC_NAME),
                                          in_dir(dir, FLAC_DIR, M4A_NAME), playlist[0], in_dir(dir, FLAC_DIR, OPUS_NAME),
                                          dir + "/" + MOD_NAME};
    if (!write_whole(dir + "/" + PLAYLIST_NAME, playlist_bytes(mix))) return false;
    printf("Demo library made in %s\n", dir.c_str());
    return true;
}

std::string default_media_dir() {
    // How this path looks depends on how the compiler was called. /src/tools/make_demo.cpp gives
    // /src/assets/demo; a bare tools/make_demo.cpp has no slash before tools, so the result is
    // assets/demo, relative to the current directory.
    std::string source = __FILE__;  // <source tree>/tools/make_demo.cpp
    const size_t slash = source.rfind("/tools/");
    return slash == std::string::npos ? "assets/demo" : source.substr(0, slash) + "/assets/demo";
}

}  // namespace

int main(int argc, char** argv) {
    // Tested first, since three arguments also fit the library form and --masters would be taken
    // for a directory.
    if (argc == 3 && strcmp(argv[1], "--masters") == 0) return write_masters(argv[2]) ? 0 : 1;
    if (argc == 2 || argc == 3) return make_library(argv[1], argc == 3 ? argv[2] : default_media_dir()) ? 0 : 1;
    fprintf(stderr, "usage: make_demo <dir> [<media-dir>]\n       make_demo --masters <dir>\n");
    // Wrong usage returns 2, to tell it from a job that failed, which returns 1.
    return 2;
}
