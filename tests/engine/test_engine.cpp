// The music engine: files of every rate, channel count and encoding play at their own speed,
// for their whole length, with the facts the panel shows.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/main_loop.h"
#include "core/startup.h"
#include "core/state.h"
#include "library/tags.h"
#include "playback/engine/decoder.h"
#include "playback/engine/music.h"
#include "playback/replay_gain.h"
#include "playback/track_start.h"
#include "tests/playback_fixture.h"

namespace {
constexpr double TONE_HZ = 440.0;

// Whether this build plays Opus (the console's does not); Opus files are left out of the cases
// where it does not.
#if VESPERON_OPUS
constexpr bool PLAYS_OPUS = true;
#else
constexpr bool PLAYS_OPUS = false;
#endif
bool opus_left_out(const std::string& name) {
    return !PLAYS_OPUS && (name.find(".opus") != std::string::npos || name.find("opus.audio") != std::string::npos);
}
constexpr double TONE_SECONDS = 1.5;

// The whole output of a track, as the device would receive it (stereo frames).
std::vector<int16_t> render_to_the_end(Music* m, double seconds = TONE_SECONDS) {
    std::vector<int16_t> out;
    EXPECT_EQ(music_play(m), 0);
    uint8_t buf[4096];
    // Bounded: twice the tone's length.
    for (int i = 0; music_playing() && i < 2 * seconds * MUSIC_RATE * 4 / sizeof buf; ++i) {
        int made = music_render(buf, sizeof buf);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.insert(out.end(), s, s + made / 2);
    }
    EXPECT_FALSE(music_playing()) << "still playing after twice its length";
    return out;
}

// Frequency of the tone in the left channel, from the upward zero crossings of its middle part.
double tone_frequency(const std::vector<int16_t>& stereo) {
    size_t frames = stereo.size() / 2;
    size_t from = MUSIC_RATE / 5, to = frames > from ? frames - MUSIC_RATE / 5 : 0;
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        int a = stereo[2 * (i - 1)], b = stereo[2 * i];
        if (a < 0 && b >= 0) {
            double at = static_cast<double>(i - 1) + static_cast<double>(-a) / (b - a);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * MUSIC_RATE / (last - first);
}

// The shift of `b` against `a` at which the `window` samples from `a_from` best match those of
// `b` from `b_from` (a sample of `a` at i matching one of `b` at i + shift, the least squared
// difference), within `most` either way; every `stride`-th sample counts (the left of stereo).
int best_shift(const std::vector<int16_t>& a, size_t a_from, const std::vector<int16_t>& b, size_t b_from, size_t window,
               int most, size_t stride = 1) {
    int best_at = 0;
    double best = -1;
    for (int shift = -most; shift <= most; ++shift) {
        double sum = 0;
        for (size_t i = 0; i < window; ++i) {
            long j = static_cast<long>(b_from + i) + shift;
            bool both = j >= 0 && static_cast<size_t>(j) < b.size() / stride && a_from + i < a.size() / stride;
            double d = both ? static_cast<double>(a[stride * (a_from + i)]) - b[stride * static_cast<size_t>(j)] : 65536.0;
            sum += d * d;
        }
        if (best < 0 || sum < best) best = sum, best_at = shift;
    }
    return best_at;
}

double rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

struct Encoding {
    const char* name;
    const char* extension;
    // Command turning in.wav into the file; %s are the rate in kHz as lame spells it, the
    // input and the output.
    const char* command;
    bool vbr;
    int decoded_rate;          // the rate the format always decodes at, 0: the source's
    std::vector<int> rates{};  // the source rates tried, empty: all
};

#define FFMPEG "ffmpeg -nostdin -v error -y -i %2$s "
const Encoding ENCODINGS[] = {
    {"wav", "wav", "cp %2$s %3$s", false, 0},
    {"flac", "flac", "sox %2$s %3$s", false, 0},
    {"ogg", "ogg", "oggenc -Q -q 3 %2$s -o %3$s", false, 0},
    {"mp3-cbr", "mp3", "lame --quiet --resample %1$s -b %4$d %2$s %3$s", false, 0},
    {"mp3-abr", "mp3", "lame --quiet --resample %1$s --abr %4$d %2$s %3$s", true, 0},
    {"mp3-vbr", "mp3", "lame --quiet --resample %1$s -V 2 %2$s %3$s", true, 0},
    {"opus", "opus", "opusenc --quiet %2$s %3$s", false, 48000, {48000}},
    {"aac", "m4a", FFMPEG "-c:a aac -b:a %4$dk %3$s", false, 0, {44100, 48000}},
    {"alac", "m4a", FFMPEG "-c:a alac %3$s", false, 0, {44100}},
};
#undef FFMPEG

struct Rate {
    int hz;
    const char* khz;  // as lame's --resample takes it
    int kbps;         // a constant rate the MPEG version of this rate has
};

const Rate RATES[] = {{8000, "8", 32},      {11025, "11.025", 32}, {12000, "12", 32},
                      {16000, "16", 64},    {22050, "22.05", 64},  {24000, "24", 64},
                      {32000, "32", 128},   {44100, "44.1", 128},  {48000, "48", 128}};
}  // namespace

class Engine : public PlaybackTest {};

TEST_F(Engine, EveryRateChannelCountAndEncodingPlaysAtItsSpeedForItsLength) {
    for (const Rate& r : RATES) {
        for (int channels : {1, 2}) {
            char source[128];
            snprintf(source, sizeof source, "sox -n -r %d -c %d -b 16 -t wavpcm in.wav synth %.1f sine %.0f vol 0.5",
                     r.hz, channels, TONE_SECONDS, TONE_HZ);
            ASSERT_TRUE(shell(source)) << source;
            for (const Encoding& e : ENCODINGS) {
                if (!e.rates.empty() && std::find(e.rates.begin(), e.rates.end(), r.hz) == e.rates.end()) continue;
                if (opus_left_out(std::string(".") + e.extension)) continue;
                std::string name = std::string(e.name) + "-" + std::to_string(r.hz) + "-" + std::to_string(channels);
                SCOPED_TRACE(name);
                std::string file = name + "." + e.extension;
                char command[256];
                snprintf(command, sizeof command, e.command, r.khz, "in.wav", file.c_str(), r.kbps);
                ASSERT_TRUE(shell(command)) << command;

                Music* m = music_load(path(file).c_str());
                ASSERT_NE(m, nullptr);
                const MusicInfo& info = music_info(m);
                EXPECT_EQ(info.sample_rate, e.decoded_rate ? e.decoded_rate : r.hz);
                EXPECT_EQ(info.channels, channels);
                EXPECT_NEAR(info.length_ms, TONE_SECONDS * 1000, 30);

                char label[8];
                bitrate_label_for(info, label);
                std::string text = label;
                if (e.vbr) {
                    EXPECT_EQ(text, "VBR");
                } else if (strcmp(e.name, "mp3-cbr") == 0) {
                    EXPECT_EQ(text, std::to_string(r.kbps));
                } else if (strcmp(e.name, "wav") == 0) {
                    EXPECT_EQ(text, std::to_string(r.hz * channels * 16 / 1000));
                } else if (strcmp(e.name, "aac") == 0) {
                    EXPECT_NEAR(atoi(label), r.kbps, r.kbps / 4) << text;
                } else {
                    EXPECT_GT(atoi(label), 0) << text;
                    EXPECT_LT(atoi(label), r.hz * channels * 16 / 1000) << text;
                }

                std::vector<int16_t> out = render_to_the_end(m);
                double frames = static_cast<double>(out.size() / 2);
                EXPECT_NEAR(frames, TONE_SECONDS * MUSIC_RATE, 0.01 * TONE_SECONDS * MUSIC_RATE);
                EXPECT_NEAR(tone_frequency(out), TONE_HZ, 0.01 * TONE_HZ);
                EXPECT_GT(rms(out), 0.5 * 32767 * 0.5 / std::sqrt(2.0)) << "the tone lost its level";
                music_free(m);
            }
        }
    }
}

// The LAME header tells the samples the encoder put before and after the music: without them an
// MP3 plays exactly its source, sample for sample in time, so that tracks join without a gap.
TEST_F(Engine, Mp3FromLamePlaysExactlyTheSamplesOfItsSource) {
    // A sweep of a length that is no whole number of frames: any shift or extra sample shows.
    ASSERT_TRUE(shell("sox -n -r 44100 -c 2 -b 16 -t wavpcm in.wav synth 1.3 sine 200:3000 vol 0.5 && "
                      "lame --quiet -b 192 in.wav cbr.mp3 && lame --quiet -V 2 in.wav vbr.mp3"));
    Music* source = music_load(path("in.wav").c_str());
    ASSERT_NE(source, nullptr);
    std::vector<int16_t> expected = render_to_the_end(source);
    music_free(source);
    ASSERT_EQ(expected.size(), 2u * 57330);
    for (const char* name : {"cbr.mp3", "vbr.mp3"}) {
        SCOPED_TRACE(name);
        Music* m = music_load(path(name).c_str());
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> out = render_to_the_end(m);
        music_free(m);
        EXPECT_EQ(out.size(), expected.size());
        // The best match of the left channels is at no shift at all.
        EXPECT_EQ(best_shift(out, 1000, expected, 1000, expected.size() / 2 - 2000, 64, 2), 0);
    }
}

namespace {
// The first channel of every frame the decoder of `file` gives from `seconds` on (a seek there
// first when above 0) to its end, at the decoder's own rate.
std::vector<int16_t> decoded_from(const std::string& file, double seconds) {
    std::unique_ptr<Decoder> d(open_decoder(file.c_str()));
    std::vector<int16_t> out;
    if (!d || (seconds > 0 && !d->seek(seconds))) return out;
    static int16_t buf[1024 * DECODER_MAX_CHANNELS];
    PcmFormat f{0, 0};
    for (int n; (n = d->read(buf, 1024, &f)) > 0;)
        for (int i = 0; i < n; ++i) out.push_back(buf[i * f.channels]);
    return out;
}
}  // namespace

// After a seek, and after the resume every start makes, the first sample heard is the source's at
// that second and the last is the source's last: nothing of the music is cut, nothing added. Long
// MP3 files and M4A packets that straddle the second show where a position is only estimated.
TEST_F(Engine, ASeekStartsOnTheSourcesSampleAtTheSecondAndEndsOnItsLast) {
    // Pink noise matches the source at one shift only, through any encoder.
    ASSERT_TRUE(shell("sox -R -n -r 8000 -c 1 -b 16 -t wavpcm long.wav synth 600 pinknoise vol 0.5 && "
                      "lame --quiet --resample 8 -b 32 long.wav cbr.mp3 && lame --quiet --resample 8 -V 4 long.wav vbr.mp3 && "
                      "sox -R -n -r 44100 -c 2 -b 16 -t wavpcm short.wav synth 3 pinknoise vol 0.5 && "
                      "ffmpeg -nostdin -v error -i short.wav -c:a aac aac.m4a && "
                      "ffmpeg -nostdin -v error -i short.wav -c:a alac alac.m4a"));
    struct Case {
        const char* file;
        const char* source;
        double seconds;  // none on a packet's or frame's boundary
    } cases[] = {
        {"cbr.mp3", "long.wav", 3.0},   {"cbr.mp3", "long.wav", 451.0},   {"vbr.mp3", "long.wav", 3.0},
        {"vbr.mp3", "long.wav", 451.0}, {"vbr.mp3", "long.wav", 599.93}, {"aac.m4a", "short.wav", 1.3},
        {"aac.m4a", "short.wav", 0.01}, {"alac.m4a", "short.wav", 1.3},  {"alac.m4a", "short.wav", 2.95},
    };
    constexpr int MOST = 400;  // samples either way, past any boundary of the formats' packets
    constexpr size_t WINDOW = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.seconds));
        // Played from its start the file is its source's length (the encoders' delay and padding
        // left out), and gives the samples a seek must land on.
        std::vector<int16_t> whole = decoded_from(path(c.file), 0.0);
        ASSERT_EQ(whole.size(), decoded_from(path(c.source), 0.0).size());
        std::vector<int16_t> out = decoded_from(path(c.file), c.seconds);
        ASSERT_GT(out.size(), WINDOW);
        size_t rate = whole.size() == 600u * 8000 ? 8000 : 44100;
        auto at = static_cast<size_t>(c.seconds * static_cast<double>(rate));
        EXPECT_EQ(out.size(), whole.size() - at) << "frames heard after the second";
        EXPECT_EQ(best_shift(out, 0, whole, at, WINDOW, MOST), 0) << "the first frames";
        EXPECT_EQ(best_shift(out, out.size() - WINDOW, whole, whole.size() - WINDOW, WINDOW, MOST), 0) << "the last";
    }
}

// A track at another rate than the device's comes out at its own length, at its end and where it
// joins a track of another rate: the silence that pushes its last frames through the resampler
// adds none of its own.
TEST_F(Engine, ResampledTracksKeepTheirLengthAtTheEndAndAtAJoin) {
    constexpr int FRAMES = 12345;  // at each rate: no whole number of the filters' blocks
    ASSERT_TRUE(shell("sox -r 44100 -n -c 2 -b 16 -t wavpcm next.wav synth 12345s sine 300 vol 0.5"));
    Music* next = music_load(path("next.wav").c_str());
    ASSERT_NE(next, nullptr);
    for (int rate : {8000, 22050, 32000, 48000}) {
        SCOPED_TRACE(rate);
        std::string name = std::to_string(rate) + ".wav";
        ASSERT_TRUE(shell("sox -r " + std::to_string(rate) + " -n -c 2 -b 16 -t wavpcm " + name +
                          " synth 12345s sine 440 vol 0.5"));
        const long long expected = (FRAMES * 44100LL + rate / 2) / rate;
        Music* m = music_load(path(name).c_str());
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> alone = render_to_the_end(m, 1.0);
        EXPECT_NEAR(static_cast<double>(alone.size() / 2), static_cast<double>(expected), 1);
        // The tone holds to the end: nothing of the track was taken for the silence.
        ASSERT_GT(alone.size(), 64u);
        EXPECT_GT(rms(std::vector<int16_t>(alone.end() - 64, alone.end())), 0.5 * 32767 * 0.5 / std::sqrt(2.0) / 2);

        ASSERT_TRUE(music_prime(next));
        music_queue(next);
        std::vector<int16_t> joined = render_to_the_end(m, 2.0);
        EXPECT_TRUE(music_take_joined());
        EXPECT_NEAR(static_cast<double>(joined.size() / 2), static_cast<double>(expected + FRAMES), 1);
        music_free(m);
    }
    music_free(next);
}

namespace {
// Where a tone of TONE_HZ stands in the left channel of `stereo` over frames [from, to): its lead,
// in frames, over a sine starting at frame 0 (a least-squares fit of the tone).
double tone_lead(const std::vector<int16_t>& stereo, size_t from, size_t to) {
    const double w = 2 * M_PI * TONE_HZ / MUSIC_RATE;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    for (size_t n = from; n < to && 2 * n < stereo.size(); ++n) {
        double s = std::sin(w * static_cast<double>(n)), c = std::cos(w * static_cast<double>(n));
        ss += s * s, sc += s * c, cc += c * c;
        xs += stereo[2 * n] * s, xc += stereo[2 * n] * c;
    }
    return std::atan2(xc * ss - xs * sc, xs * cc - xc * sc) / w;
}
}  // namespace

// The two halves of one tone, cut inside a frame and encoded apart (the encoder converting them
// to its own rate), join as the tone: the joined output as long as the source, no sample of the
// encoder's past the first half's end, the second half where the source has it, and the join
// made by one resampler going on from the first half into the second, as if the two were one
// file. The step left at the join is the second file's own: its encoder limits the band to
// 20 kHz, and a half that starts from silence with a jump starts with the ringing of that limit.
TEST_F(Engine, OpusHalvesOfOneToneJoinAsOneFile) {
    if (!PLAYS_OPUS) GTEST_SKIP() << "this build plays no Opus";
    constexpr int HALF = 33337;  // samples at 44.1 kHz: inside a 20 ms frame
    ASSERT_TRUE(shell("sox -n -r 44100 -c 2 -b 16 -t wavpcm tone.wav synth 1.6 sine 440 vol 0.5 && "
                      "sox tone.wav a.wav trim 0 " + std::to_string(HALF) + "s && sox tone.wav b.wav trim " +
                      std::to_string(HALF) + "s && opusenc --quiet a.wav a.opus && opusenc --quiet b.wav b.opus"));
    Music* a = music_load(path("a.opus").c_str());
    Music* b = music_load(path("b.opus").c_str());
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(music_prime(b));
    music_queue(b);
    std::vector<int16_t> joined = render_to_the_end(a, 2.0);
    EXPECT_TRUE(music_take_joined());
    music_free(a);
    music_free(b);
    ASSERT_EQ(joined.size() / 2, 70560u) << "the source's 1.6 s";
    // Each half is converted to 48 kHz on its own, so the second one's first sample may fall up to
    // half a sample at 48 kHz off the first one's grid, and no further.
    EXPECT_NEAR(tone_lead(joined, HALF + 2000, 68000), tone_lead(joined, 2000, HALF - 2000), 0.5 * MUSIC_RATE / 48000.0)
        << "the second half is shifted";

    // The decoders' samples of both halves, one after the other in one 48 kHz file.
    std::string both;
    for (const char* half : {"a.opus", "b.opus"}) {
        std::unique_ptr<Decoder> d(open_decoder(path(half).c_str()));
        ASSERT_NE(d, nullptr);
        std::vector<int16_t> buf(1024 * DECODER_MAX_CHANNELS);
        PcmFormat f{0, 0};
        for (int n; (n = d->read(buf.data(), 1024, &f)) > 0;)
            both.append(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n) * 2 * sizeof(int16_t));
    }
    write_file("both.raw", both);
    ASSERT_TRUE(shell("sox -r 48000 -c 2 -b 16 -e signed -t raw both.raw -t wavpcm both.wav"));
    Music* whole = music_load(path("both.wav").c_str());
    ASSERT_NE(whole, nullptr);
    std::vector<int16_t> expected = render_to_the_end(whole, 2.0);
    music_free(whole);
    ASSERT_EQ(joined.size(), expected.size());
    size_t first_difference = 0;
    while (first_difference < joined.size() && joined[first_difference] == expected[first_difference]) ++first_difference;
    EXPECT_EQ(first_difference / 2, joined.size() / 2) << "the join differs from the one file's output there";
}

namespace {
// The amplitude, in full scale, of the tone of `hz` in the `side` (0 left, 1 right) of the stereo
// output from 0.1 s to 0.6 s (a Goertzel filter).
double tone_amplitude(const std::vector<int16_t>& stereo, int side, double hz) {
    const size_t from = MUSIC_RATE / 10, count = MUSIC_RATE / 2;
    double w = 2 * M_PI * hz / MUSIC_RATE, s1 = 0, s2 = 0;
    for (size_t i = 0; i < count && 2 * (from + i) + 1 < stereo.size(); ++i) {
        double s0 = stereo[2 * (from + i) + static_cast<size_t>(side)] / 32768.0 + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return 2 * std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / static_cast<double>(count);
}
}  // namespace

// A file of more than two channels is mixed down to stereo in its format's own order of channels:
// each channel's tone sounds, the front left only on the left, the front right only on the right,
// the centre on both, the surrounds on their side; nothing is lost.
TEST_F(Engine, EveryChannelOfASurroundFileSoundsOnItsSide) {
    enum Side { LEFT, RIGHT, BOTH };
    // The source's channels in the wave format's order, which every encoder maps to its own; and
    // the layout's name as ffmpeg's channel map gives it (a wave file's header names none for 3).
    struct Layout {
        std::vector<Side> sides;
        const char* map;
    } layouts[] = {
        {{LEFT, RIGHT, BOTH}, "0|1|2:3.0"},
        {{LEFT, RIGHT, BOTH, BOTH, LEFT, RIGHT}, "0|1|2|3|4|5:5.1"},
        {{LEFT, RIGHT, BOTH, BOTH, LEFT, RIGHT, LEFT, RIGHT}, "0|1|2|3|4|5|6|7:7.1"},
    };
    const char* encoders[][2] = {
        {"wav", "cp in.wav %1$s"},
        {"flac", "sox in.wav %1$s"},
        {"ogg", "oggenc -Q in.wav -o %1$s"},
        {"opus", "opusenc --quiet in.wav %1$s"},
        {"m4a", "ffmpeg -nostdin -v error -i in.wav -af 'channelmap=%2$s' -c:a aac -b:a 384k %1$s"},
    };
    for (const Layout& layout : layouts) {
        const int channels = static_cast<int>(layout.sides.size());
        // One tone a channel; the LFE's (the fourth) low, as encoders cut that channel's highs.
        std::vector<double> hz;
        std::string merge = "sox -M";
        for (int c = 0; c < channels; ++c) {
            hz.push_back(c == 3 ? 80.0 : 300.0 + 200.0 * c);
            std::string tone = "c" + std::to_string(c) + ".wav";
            ASSERT_TRUE(shell("sox -n -r 48000 -c 1 -b 16 -t wavpcm " + tone + " synth 1 sine " + std::to_string(hz.back()) +
                              " vol 0.3"));
            merge += " " + tone;
        }
        ASSERT_TRUE(shell(merge + " in.wav"));
        for (const auto& e : encoders) {
            SCOPED_TRACE(std::string(e[0]) + " of " + std::to_string(channels) + " channels");
            if (opus_left_out(std::string(".") + e[0])) continue;
            std::string file = std::string("surround.") + e[0];
            char command[256];
            snprintf(command, sizeof command, e[1], file.c_str(), layout.map);
            ASSERT_TRUE(shell(std::string("rm -f ") + file + " && " + command)) << command;
            Music* m = music_load(path(file).c_str());
            ASSERT_NE(m, nullptr);
            std::vector<int16_t> out = render_to_the_end(m, 1.0);
            music_free(m);
            ASSERT_GT(out.size(), 2u * MUSIC_RATE * 8 / 10);
            for (int c = 0; c < channels; ++c) {
                SCOPED_TRACE("channel " + std::to_string(c));
                double left = tone_amplitude(out, 0, hz[c]);
                double right = tone_amplitude(out, 1, hz[c]);
                EXPECT_EQ(left > 0.02, layout.sides[c] != RIGHT) << "left " << left;
                EXPECT_EQ(right > 0.02, layout.sides[c] != LEFT) << "right " << right;
                EXPECT_TRUE(left < 0.005 || left > 0.02) << "left " << left;
                EXPECT_TRUE(right < 0.005 || right > 0.02) << "right " << right;
            }
        }
    }
}

namespace {
// A ProTracker module of one pattern: one looped cycle of a sine, struck at `period` on the first
// (left) channel, then `rows` rows at the default 6 ticks of 20 ms before a pattern break ends
// the song.
std::string tone_module(int period, int rows) {
    constexpr int CYCLE = 32;  // bytes, one cycle of the sine
    std::string mod(20, '\0');
    std::string sample(22, '\0');
    sample += {0, CYCLE / 2, 0, 64, 0, 0, 0, CYCLE / 2};  // length, finetune, volume, loop (in words)
    mod += sample;
    for (int i = 1; i < 31; ++i) mod += std::string(30, '\0');
    mod += {1, 127};
    mod += std::string(128, '\0');
    mod += "M.K.";
    std::string pattern(64 * 4 * 4, '\0');
    pattern[0] = static_cast<char>(period >> 8);
    pattern[1] = static_cast<char>(period & 0xff);
    pattern[2] = 0x10;                                  // sample 1, no effect
    pattern[((rows - 1) * 4 + 1) * 4 + 2] = 0x0d;       // pattern break on the last row
    mod += pattern;
    for (int i = 0; i < CYCLE; ++i) mod += static_cast<char>(std::lround(100 * std::sin(2 * M_PI * i / CYCLE)));
    return mod;
}

// A module of four patterns of 16 rows (7.68 s) striking a new note on every row, rising by
// 100 Hz a second from 200 Hz, as the sweep of the seeking test does.
std::string sweep_module() {
    constexpr int PATTERNS = 4, ROWS = 16;
    // The one-pattern module's header and sample: its song length at byte 950, its order table
    // from 952, its first pattern from 1084, the sample's cycle last.
    std::string mod = tone_module(428, ROWS);
    mod[950] = PATTERNS;
    for (int p = 0; p < PATTERNS; ++p) mod[952 + p] = static_cast<char>(p);
    std::string cycle = mod.substr(mod.size() - 32);
    mod.resize(1084);
    for (int p = 0; p < PATTERNS; ++p) {
        std::string pattern(64 * 4 * 4, '\0');
        for (int r = 0; r < ROWS; ++r) {
            double hz = 200 + 100 * ((p * ROWS + r) * 0.12 + 0.06);
            int period = static_cast<int>(std::lround(3546895.0 / 32 / hz));
            pattern[r * 16] = static_cast<char>(period >> 8);
            pattern[r * 16 + 1] = static_cast<char>(period & 0xff);
            pattern[r * 16 + 2] = 0x10;
        }
        pattern[((ROWS - 1) * 4 + 1) * 4 + 2] = 0x0d;
        mod += pattern;
    }
    return mod + cycle;
}
}  // namespace

TEST_F(Engine, SeekingLandsOnTheSecondAsked) {
    // A tone that rises by 100 Hz a second tells where the output stands.
    ASSERT_TRUE(shell("sox -n -r 22050 -c 1 -b 16 -t wavpcm in.wav synth 6 sine 200:800 vol 0.5"));
    ASSERT_TRUE(shell("lame --quiet --resample 22.05 -V 4 in.wav a.mp3 && oggenc -Q in.wav -o a.ogg && "
                    "sox in.wav a.flac && cp in.wav a.wav && opusenc --quiet in.wav a.opus && "
                    "ffmpeg -nostdin -v error -i in.wav -c:a aac a.m4a && ffmpeg -nostdin -v error -i in.wav -c:a alac b.m4a"));
    write_file("a.mod", sweep_module());
    for (const char* name : {"a.mp3", "a.ogg", "a.flac", "a.wav", "a.opus", "a.m4a", "b.m4a", "a.mod"}) {
        if (opus_left_out(name)) continue;
        SCOPED_TRACE(name);
        Music* m = music_load(path(name).c_str());
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(music_play(m), 0);
        ASSERT_EQ(music_set_position(4.0), 0);
        std::vector<int16_t> out;
        uint8_t buf[4096];
        while (out.size() < 2u * MUSIC_RATE) {
            int made = music_render(buf, sizeof buf);
            ASSERT_GT(made, 0);
            const auto* s = reinterpret_cast<const int16_t*>(buf);
            out.insert(out.end(), s, s + made / 2);
        }
        // The second after 4 s sweeps 600..700 Hz; its middle part, measured, averages 650 Hz. A
        // module is positioned at the start of the pattern that holds the second (3.84 s here,
        // 634 Hz), in both module libraries.
        out.resize(MUSIC_RATE * 2);
        double hz = tone_frequency(out);
        EXPECT_GE(hz, (strcmp(name, "a.mod") == 0 ? 634 : 650) - 10);
        EXPECT_LE(hz, 650 + 10);
        music_free(m);
    }
}

TEST_F(Engine, VolumeScalesTheOutputAndPauseSilencesIt) {
    ASSERT_TRUE(shell("sox -n -r 44100 -c 2 -b 16 -t wavpcm a.wav synth 2 sine 440 vol 0.5"));
    Music* m = music_load(path("a.wav").c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(music_play(m), 0);
    uint8_t buf[8192];
    auto level = [&] {
        music_render(buf, sizeof buf);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        return rms(std::vector<int16_t>(s, s + sizeof buf / 2));
    };
    int before = music_volume(64);
    double half = level();
    music_volume(128);
    double full = level();
    EXPECT_NEAR(half / full, 0.5, 0.02);
    EXPECT_EQ(music_volume(500), 128);
    EXPECT_EQ(music_volume(-1), 128);
    music_pause();
    EXPECT_TRUE(music_paused());
    EXPECT_TRUE(music_playing());
    EXPECT_EQ(level(), 0);
    music_resume();
    EXPECT_GT(level(), 0);
    music_halt();
    EXPECT_FALSE(music_playing());
    EXPECT_EQ(music_set_position(1.0), -1) << "nothing plays after a halt";
    music_volume(before);
    music_free(m);
}

TEST_F(Engine, FilesNoDecoderTakesAreRefused) {
    write_file("text.mp3", std::string(5000, 'a'));
    write_file("empty.ogg", "");
    write_file("zero.wav", "");
    write_file("noise.bin", std::string(3000, '\x11'));
    write_file("text.opus", std::string(5000, 'a'));
    write_file("text.m4a", std::string(5000, 'a'));
    write_file("text.aac", std::string(5000, 'a'));
    // Sampled sound named as a module: the module libraries that also read WAV files leave it.
    ASSERT_TRUE(shell("sox -n -r 8000 -c 1 -b 16 -t wavpcm wave.mod synth 0.5 sine 440"));
    for (const char* name : {"text.mp3", "empty.ogg", "zero.wav", "noise.bin", "missing.wav", "text.opus", "text.m4a",
                             "text.aac", "wave.mod"})
        EXPECT_EQ(music_load(path(name).c_str()), nullptr) << name;
    music_free(nullptr);
    EXPECT_NE(music_play(nullptr), 0);
}

namespace {
// An ID3v2.4 tag holding a title; its header may announce a footer, which may then be there or not.
std::string id3v24_tag(bool footer_flag, bool footer) {
    std::string frame = std::string("TIT2") + std::string("\0\0\0\x05\0\0", 6) + "\x03" + "Tone";
    std::string size{0, 0, 0, static_cast<char>(frame.size())};
    std::string flags(1, footer_flag ? '\x10' : '\0');
    return "ID3\x04" + std::string(1, '\0') + flags + size + frame + (footer ? "3DI\x04" + std::string(1, '\0') + flags + size : "");
}
}  // namespace

// Ogg is known behind ID3v2 tags wherever a reader may take them to end, a footer counted or not,
// so that no Ogg stream reaches the sampled formats' library under another name.
TEST_F(Engine, OggIsKnownBehindTagsWhereverTheyAreTakenToEnd) {
    ASSERT_TRUE(shell("sox -n -r 44100 -c 1 -b 16 -t wavpcm a.wav synth 0.3 sine 440 && oggenc -Q a.wav -o a.ogg"));
    const std::string ogg = read_file(path("a.ogg")), wav = read_file(path("a.wav"));
    struct Case {
        const char* name;
        std::string bytes;
        bool ogg;
    } cases[] = {
        {"plain.wav", ogg, true},
        {"tagged.wav", id3v24_tag(false, false) + ogg, true},
        {"footer.wav", id3v24_tag(true, true) + ogg, true},
        {"announced.wav", id3v24_tag(true, false) + ogg, true},
        {"two.wav", id3v24_tag(true, true) + id3v24_tag(false, false) + ogg, true},
        {"wave.wav", id3v24_tag(true, false) + wav, false},
        {"late.wav", id3v24_tag(false, false) + std::string(3, '\0') + ogg, false},
    };
    for (const Case& c : cases) {
        write_file(c.name, c.bytes);
        EXPECT_EQ(starts_like_ogg(path(c.name).c_str()), c.ogg) << c.name;
    }
}

namespace {
uint32_t be32_at(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

std::string be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string mp4_atom(const std::string& type, const std::string& body) {
    return be32(static_cast<uint32_t>(8 + body.size())) + type + body;
}

// The file with an iTunes gapless comment added to its tag (moov/udta/meta/ilst), moov being
// the last atom, after the audio, so that no offset into the audio moves.
std::string with_itunes_gapless(std::string m4a, const std::string& value) {
    std::vector<size_t> path;
    size_t from = 0, end = m4a.size();
    for (const char* type : {"moov", "udta", "meta", "ilst"}) {
        size_t at = from;
        while (at + 8 <= end && m4a.compare(at + 4, 4, type) != 0) at += be32_at(m4a, at);
        if (at + 8 > end) return "";
        path.push_back(at);
        from = at + 8 + (strcmp(type, "meta") == 0 ? 4 : 0);
        end = at + be32_at(m4a, at);
    }
    std::string item = mp4_atom("----", mp4_atom("mean", std::string(4, '\0') + "com.apple.iTunes") +
                                            mp4_atom("name", std::string(4, '\0') + "iTunSMPB") +
                                            mp4_atom("data", std::string("\0\0\0\x01\0\0\0\0", 8) + value));
    m4a.insert(end, item);
    for (size_t at : path) m4a.replace(at, 4, be32(be32_at(m4a, at) + static_cast<uint32_t>(item.size())));
    return m4a;
}
}  // namespace

// Gapless files play exactly their samples: an Opus file without its pre-skip and end padding,
// an M4A without the encoder delay and the padding of its last frame, told by its edit list or,
// in a file without one, by the iTunes gapless comment.
TEST_F(Engine, GaplessFilesPlayExactlyTheirSamples) {
    ASSERT_TRUE(shell("sox -n -r 44100 -c 1 -b 16 -t wavpcm in.wav synth 1.5 sine 440 vol 0.5 && opusenc --quiet in.wav a.opus && "
                      "ffmpeg -nostdin -v error -i in.wav -c:a aac edit.m4a && "
                      "ffmpeg -nostdin -v error -i in.wav -c:a aac -use_editlist 0 plain.m4a && "
                      "ffmpeg -nostdin -v error -i in.wav -c:a alac alac.m4a"));
    // 1024 samples of encoder delay, 1.5 s of samples (66150, hexadecimal 10266).
    std::string gapless = with_itunes_gapless(read_file("plain.m4a"), " 00000000 00000400 000003FA 0000000000010266");
    ASSERT_FALSE(gapless.empty());
    write_file("comment.m4a", gapless);
    struct Case {
        const char* file;
        int slack;  // frames: the resampler's
    } cases[] = {{"a.opus", 64}, {"edit.m4a", 0}, {"comment.m4a", 0}, {"alac.m4a", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (opus_left_out(c.file)) continue;
        Music* m = music_load(path(c.file).c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(music_info(m).length_ms, 1500);
        std::vector<int16_t> out = render_to_the_end(m);
        EXPECT_NEAR(static_cast<double>(out.size() / 2), 66150, c.slack);
        music_free(m);
    }
}

namespace {
int hook_calls = 0;
void count_hook_call() { ++hook_calls; }
}  // namespace

// Repeat of one track queues the playing track after itself: the same decoder goes back to its
// start at its last sample, without a gap, the join told as any join is, and the clock starts
// again. A stream at the device's rate comes out twice sample for sample (the AAC without noise
// substitution, whose noise differs from one decode to the next); a converted one as long as
// twice its own length, with no silence at the join.
TEST_F(Engine, ATrackQueuedAfterItselfPlaysAgainFromItsFirstSample) {
    ASSERT_TRUE(shell("sox -n -r 44100 -c 2 -b 16 -t wavpcm in.wav synth 1 sine 440 vol 0.5 && "
                      "sox -n -r 48000 -c 2 -b 16 in48.flac synth 1 sine 440 vol 0.5 && "
                      "lame --quiet -b 128 in.wav tone.mp3 && oggenc -Q in.wav -o tone.ogg && "
                      "ffmpeg -nostdin -v error -i in.wav -c:a aac -aac_pns 0 tone.m4a"));
    struct Case {
        const char* file;
        bool converted;
    } cases[] = {{"in.wav", false}, {"tone.mp3", false}, {"tone.ogg", false}, {"tone.m4a", false}, {"in48.flac", true}};
    music_hook_finished(count_hook_call);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Music* m = music_load(path(c.file).c_str());
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> once = render_to_the_end(m);
        ASSERT_GT(once.size(), 2u * MUSIC_RATE * 9 / 10);
        hook_calls = 0;
        ASSERT_EQ(music_play(m), 0);
        EXPECT_EQ(music_queue(m), nullptr);
        std::vector<int16_t> out;
        uint8_t buf[4096];
        bool joined = false;
        long long position_after_join = -1;
        for (int i = 0; music_playing() && i < 4 * MUSIC_RATE * 4 / static_cast<int>(sizeof buf); ++i) {
            int made = music_render(buf, sizeof buf);
            const auto* s = reinterpret_cast<const int16_t*>(buf);
            out.insert(out.end(), s, s + made / 2);
            if (!joined && music_take_joined()) {
                joined = true;
                position_after_join = music_position_ms();
            }
        }
        EXPECT_TRUE(joined);
        EXPECT_EQ(hook_calls, 2) << "the join and the end";
        EXPECT_GE(position_after_join, 0);
        EXPECT_LT(position_after_join, 100) << "the clock went on from the first play";
        if (c.converted) {
            EXPECT_NEAR(static_cast<double>(out.size() / 2), static_cast<double>(once.size()), 2);
            std::vector<int> join;
            for (size_t i = once.size() / 2 - 1000; i < once.size() / 2 + 1000 && 2 * i < out.size(); ++i)
                join.push_back(std::abs(out[2 * i]) <= 4 ? 1 : 0);
            int run = 0, longest = 0;
            for (int quiet : join) longest = std::max(longest, run = quiet ? run + 1 : 0);
            EXPECT_LE(longest, 2) << "silence at the join";
        } else {
            std::vector<int16_t> twice = once;
            twice.insert(twice.end(), once.begin(), once.end());
            EXPECT_EQ(out, twice);
        }
        music_free(m);
    }
    music_hook_finished(nullptr);
}

namespace {
// Whether the engine is the console's decoder set, whose M4A index must fit the console's memory.
#if VESPERON_INTEGER_AUDIO
constexpr bool CONSOLE_SET = true;
#else
constexpr bool CONSOLE_SET = false;
#endif

// Heap the process holds now (0 where a sanitizer keeps its own allocator).
long long heap_held() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<long long>(m.uordblks + m.hblkhd);
}

// The first `frames` stereo frames a track gives from its start.
std::vector<int16_t> render_start(Music* m, int frames) {
    std::vector<int16_t> out;
    EXPECT_EQ(music_play(m), 0);
    uint8_t buf[4096];
    while (static_cast<int>(out.size()) < 2 * frames && music_playing()) {
        int made = music_render(buf, sizeof buf);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.insert(out.end(), s, s + made / 2);
    }
    out.resize(std::min(out.size(), static_cast<size_t>(2 * frames)));
    return out;
}
}  // namespace

// Audiobooks. libavformat's index of an M4A holds every packet's place, and while it applies the
// edit list it holds it twice: a ten-hour AAC file raises the heap's peak by about 100 MB. The
// console's set indexes a file of two hours without that fix-up, within half of the player's
// 24 MB: it plays from the same first sample, for the length the file gives, to its end. A file
// of ten hours it refuses before reading it, as a file that cannot be played. The desktop's set
// opens both whole. The files are a short one's packets copied over and over.
TEST_F(Engine, LongM4bOpensWithinTheConsolesMemoryOrIsRefused) {
    ASSERT_TRUE(shell("ffmpeg -nostdin -v error -f lavfi -i 'sine=f=440:d=10:sample_rate=44100' -c:a aac -b:a 16k tone.m4a && "
                      "ffmpeg -nostdin -v error -stream_loop 719 -i tone.m4a -c copy -f mp4 two_hours.m4b && "
                      "ffprobe -v error -show_entries format=duration -of csv=p=0 two_hours.m4b > duration.txt"));
    Music* tone = music_load(path("tone.m4a").c_str());
    ASSERT_NE(tone, nullptr);
    std::vector<int16_t> first_second = render_start(tone, MUSIC_RATE);
    music_free(tone);

    long long before = heap_held();
    Music* m = music_load(path("two_hours.m4b").c_str());
    ASSERT_NE(m, nullptr);
    if (CONSOLE_SET) {
        EXPECT_LE(heap_held() - before, 12LL << 20) << "the index holds more than the console can give";
    }
    double seconds = atof(read_file(path("duration.txt")).c_str());
    ASSERT_GT(seconds, 7200);
    EXPECT_NEAR(static_cast<double>(music_info(m).length_ms), seconds * 1000, 1);
    EXPECT_EQ(render_start(m, MUSIC_RATE), first_second);
    // Two seconds before the end, to the end, which the file tells to the millisecond.
    double from = std::floor(seconds) - 2;
    ASSERT_EQ(music_play_from(m, from), 0);
    long long frames = 0;
    uint8_t buf[4096];
    for (int i = 0; music_playing() && i < 200; ++i) frames += music_render(buf, sizeof buf) / 4;
    EXPECT_NEAR(static_cast<double>(frames), (seconds - from) * MUSIC_RATE, MUSIC_RATE / 1000);
    music_free(m);

    if (!CONSOLE_SET) return;
    ASSERT_TRUE(shell("ffmpeg -nostdin -v error -f lavfi -i 'anullsrc=r=44100:cl=mono' -t 10 -c:a aac silence.m4a && "
                      "ffmpeg -nostdin -v error -stream_loop 3599 -i silence.m4a -c copy -f mp4 ten_hours.m4b"));
    before = heap_held();
    EXPECT_EQ(music_load(path("ten_hours.m4b").c_str()), nullptr);
    EXPECT_LT(heap_held() - before, 1LL << 20);
    // The player passes over it as over a damaged file: the next entry plays, with its own facts.
    open_audio();
    set_list({"ten_hours.m4b", "tone.m4a"});
    select(0);
    ASSERT_TRUE(start_track());
    EXPECT_STREQ(state.track_path, "tone.m4a");
    EXPECT_EQ(state.track_length, 10);
}

// A name whose extension names no format (a playlist of another program, a name in the memory
// file) is tried by the formats with headers of their own, and as MPEG audio only when it starts
// like it: an AAC tone, where false MPEG frames turn up, is refused instead of played as noise.
TEST_F(Engine, UnknownExtensionIsMpegAudioOnlyWhenItStartsLikeIt) {
    ASSERT_TRUE(shell("sox -n -r 44100 -c 2 -b 16 -t wavpcm in.wav synth 3 sine 440 vol 0.5 && "
                      "lame --quiet -b 128 in.wav plain.mp3 && lame --quiet -b 128 --id3v2-only --tt Tone in.wav tagged.mp3 && "
                      "ffmpeg -nostdin -v error -i in.wav -c:a aac tone.m4a && "
                      "ffmpeg -nostdin -v error -i in.wav -c:a aac -f adts tone.aac && "
                      "cp plain.mp3 plain.audio && cp tagged.mp3 tagged.audio && cp tone.m4a m4a.audio && "
                      "cp tone.aac adts.audio && oggenc -Q in.wav -o ogg.audio && opusenc --quiet in.wav opus.audio"));
    // Junk ahead of the frames, as some rippers leave it.
    write_file("junk_first.audio", std::string(300, '\0') + read_file(path("plain.mp3")));
    for (const char* name : {"plain.audio", "tagged.audio", "junk_first.audio", "ogg.audio", "opus.audio"}) {
        SCOPED_TRACE(name);
        if (opus_left_out(name)) continue;
        Music* m = music_load(path(name).c_str());
        ASSERT_NE(m, nullptr);
        std::vector<int16_t> out = render_to_the_end(m, 3.0);
        EXPECT_NEAR(tone_frequency(out), TONE_HZ, 0.01 * TONE_HZ);
        music_free(m);
    }
    for (const char* name : {"m4a.audio", "adts.audio"}) {
        SCOPED_TRACE(name);
        Music* m = music_load(path(name).c_str());
        EXPECT_EQ(m, nullptr);
        music_free(m);
    }
    // Named for what they are, both play the tone.
    for (const char* name : {"tone.m4a", "tone.aac"}) {
        SCOPED_TRACE(name);
        Music* m = music_load(path(name).c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(music_info(m).length_ms, 3000, 100);
        EXPECT_NEAR(tone_frequency(render_to_the_end(m, 3.0)), TONE_HZ, 0.01 * TONE_HZ);
        music_free(m);
    }
}

// A module's notes sound at their pitch, the song for its length, through either set's module
// library (periods worked out in floating point on the desktop, in integers on the console).
TEST_F(Engine, ModuleNotesSoundAtTheirPitchForTheSongsLength) {
    constexpr int ROWS = 16;
    constexpr double SECONDS = ROWS * 6 * 0.02;
    // The Amiga's PAL clock plays 3546895 / period samples a second; the loop is one cycle of 32.
    for (int period : {428, 254, 214, 170}) {
        SCOPED_TRACE(period);
        write_file("tone.mod", tone_module(period, ROWS));
        Music* m = music_load(path("tone.mod").c_str());
        ASSERT_NE(m, nullptr);
        // The console's library counts a song's length in whole seconds and fades the last
        // notes out over a tenth of a second after it.
        EXPECT_NEAR(music_info(m).length_ms, SECONDS * 1000, 500);
        std::vector<int16_t> out = render_to_the_end(m, SECONDS);
        double frames = static_cast<double>(out.size() / 2);
        EXPECT_GE(frames, 0.99 * SECONDS * MUSIC_RATE);
        EXPECT_LE(frames, 1.01 * (SECONDS + 0.1) * MUSIC_RATE);
        double hz = 3546895.0 / period / 32;
        EXPECT_NEAR(tone_frequency(out), hz, 0.01 * hz);
        music_free(m);
    }
    // A jingle of three rows (0.36 s) plays whole, whatever length its library tells.
    write_file("jingle.mod", tone_module(428, 3));
    Music* m = music_load(path("jingle.mod").c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_GE(render_to_the_end(m, 1.0).size() / 2, static_cast<size_t>(0.99 * 0.36 * MUSIC_RATE));
    music_free(m);
}

// Two modules open at once, the second queued behind the first: each keeps its own song and
// pitch across the join.
TEST_F(Engine, AQueuedModulePlaysOnAfterThePlayingOne) {
    constexpr int ROWS = 16;
    constexpr double SECONDS = ROWS * 6 * 0.02;
    write_file("low.mod", tone_module(428, ROWS));
    write_file("high.mod", tone_module(214, ROWS));
    Music* low = music_load(path("low.mod").c_str());
    Music* high = music_load(path("high.mod").c_str());
    ASSERT_NE(low, nullptr);
    ASSERT_NE(high, nullptr);
    ASSERT_EQ(music_play(low), 0);
    ASSERT_TRUE(music_prime(high));
    EXPECT_EQ(music_queue(high), nullptr);
    std::vector<int16_t> out;
    uint8_t buf[4096];
    for (int i = 0; music_playing() && i < 200; ++i) {
        int made = music_render(buf, sizeof buf);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.insert(out.end(), s, s + made / 2);
    }
    EXPECT_TRUE(music_take_joined());
    const auto frames = static_cast<size_t>(SECONDS * MUSIC_RATE);
    ASSERT_GE(out.size() / 2, 2 * frames);
    EXPECT_LE(out.size() / 2, static_cast<size_t>(1.01 * 2 * (SECONDS + 0.1) * MUSIC_RATE));
    const auto part = static_cast<long>(2 * (frames * 8 / 10));  // whole frames, left first
    std::vector<int16_t> first(out.begin(), out.begin() + part);
    std::vector<int16_t> last(out.end() - part, out.end());
    double hz = 3546895.0 / 32;
    EXPECT_NEAR(tone_frequency(first), hz / 428, 0.01 * hz / 428);
    EXPECT_NEAR(tone_frequency(last), hz / 214, 0.01 * hz / 214);
    music_free(low);
    music_free(high);
}

// Real files through the track start: the panel's bit rate, the length and the sample rate,
// the same again after a rebuild of the main screen.
TEST_F(Engine, RealFilesShowTheirTrueFacts) {
    struct Case {
        const char* fixture;
        const char* bitrate;
        int rate;
        int length;  // seconds, -1 when the file does not tell
    } cases[] = {
        {"taglib_bladeenc.mp3", "64", 44100, 136 * 1152 / 44100},
        {"mutagen_silence-44-s-v1.mp3", "32", 44100, 3},
        {"mutagen_silence-44-s-mpeg2.mp3", "VBR", 24000, 3},
        {"mutagen_silence-44-s-mpeg25.mp3", "VBR", 12000, 3},
        {"mutagen_vbri.mp3", "VBR", 44100, -1},
        {"taglib_lame_vbr.mp3", "VBR", 44100, -1},
        {"mutagen_lame.mp3", "VBR", 44100, 0},
        {"tagged128.mp3", "128", 44100, 1},
        {"long22k.mp3", "8", 22050, 20},
        {"tone_8khz.mp3", "8", 8000, 1},
        {"mutagen_silence-2s-PCM-16000-08-notags.wav", "256", 16000, 2},
        {"silence.wav", "128", 8000, 0},
        {"taglib_test.ogg", nullptr, 44100, 3},
        {"clementine_beep.ogg", nullptr, 44100, 0},
        {"libxmp_flowerpower.mod", " ? ", 44100, -1},
        // 12.72 s of packets less a pre-skip of 65535 samples (1.37 s).
        {"mutagen_example.opus", "45", 48000, 11},
        {"mutagen_alac.m4a", "2", 44100, 3},
        {"mutagen_has-tags.m4a", "3", 44100, 3},
    };
    open_audio();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        if (opus_left_out(c.fixture)) continue;
        copy_fixture(c.fixture, c.fixture);
        set_list({c.fixture});
        select(0);
        ASSERT_TRUE(start_track());
        if (c.bitrate) {
            EXPECT_STREQ(state.bitrate_label, c.bitrate);
        } else {
            EXPECT_GT(atoi(state.bitrate_label), 0) << state.bitrate_label;
        }
        EXPECT_EQ(state.sample_rate, c.rate);
        if (c.length >= 0) {
            EXPECT_EQ(state.track_length, c.length);
        } else {
            EXPECT_GT(state.track_length, 0);
        }
        std::string shown = state.bitrate_label;
        restore_region(0, 0, 320, 240);
        rebuild_main_screen();
        TTF_Font* f = TTF_OpenFont(font_path(), 10);
        EXPECT_TRUE(shows_text(shown.c_str(), f, 6, 209, text_colour_rgb(), 0, 208, 47, 13)) << "after a rebuild";
        TTF_CloseFont(f);
    }
}

namespace {
// Endless silence at the device's rate, whose seek asks for a render from another thread, as
// the audio callback would, and notes whether that render came back while the seek still read.
class RenderDuringSeek : public Decoder {
public:
    RenderDuringSeek() {
        info.sample_rate = MUSIC_RATE;
        info.channels = 2;
    }
    int read(int16_t* out, int frames, PcmFormat* format) override {
        memset(out, 0, static_cast<size_t>(frames) * 4);
        *format = PcmFormat{MUSIC_RATE, 2};
        return frames;
    }
    bool seek(double) override {
        auto rendered = std::make_shared<std::promise<void>>();
        std::future<void> done = rendered->get_future();
        std::thread callback([rendered] {
            uint8_t buf[2048];
            music_render(buf, sizeof buf);
            rendered->set_value();
        });
        // A free render comes back at once. One kept waiting for the lock would wait for this
        // seek to end: it is let go to finish then, and the test fails instead of hanging.
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) {
            ++renders_during_seek;
            callback.join();
        } else {
            callback.detach();
        }
        ++seeks;
        return true;
    }
    int seeks = 0;
    int renders_during_seek = 0;
};
}  // namespace

// The main loop and the audio thread share one core on the console: a seek, or a start again
// from the beginning, reads the file with the audio lock free, so the callback never waits.
TEST_F(Engine, TheCallbackRendersWhileTheTrackReadsItsFile) {
    open_audio();
    auto* d = new RenderDuringSeek;
    Music* m = music_adopt(d);
    ASSERT_EQ(music_play(m), 0);
    EXPECT_EQ(music_set_position(3.0), 0);
    EXPECT_TRUE(music_playing()) << "handed back after the seek";
    EXPECT_EQ(music_play(m), 0) << "a second start seeks to the beginning";
    EXPECT_EQ(d->seeks, 2);
    EXPECT_EQ(d->renders_during_seek, 2);
    music_free(m);
}

namespace {
double decibels(double ratio) { return 20 * std::log10(ratio); }

// A music of noise and moving tones, at two levels 12 dB apart, as the tagger measures them.
constexpr const char* LEVELS_SOURCE =
    "sox -n -r 44100 -c 2 -b 16 -t wavpcm loud.wav synth 2 sine 220-440 sine 330-660 pinknoise "
    "remix 1,2v0.2 1v0.2,2,3v0.1 gain -3 && sox loud.wav -t wavpcm quiet.wav gain -12";

struct TaggedFormat {
    const char* name;
    const char* extension;
    const char* encode;  // %1$s the source, %2$s the file
    const char* tagger_options;
};

// Where each format keeps the values: ID3v2.4 and ID3v2.3 TXXX frames (lower-case names in the
// second), Vorbis comments of FLAC and Ogg Vorbis, Opus R128 gains, M4A freeform items.
const TaggedFormat TAGGED_FORMATS[] = {
    {"mp3-v24", "mp3", "lame --quiet %1$s %2$s", "-I 4"},
    {"mp3-v23", "mp3", "lame --quiet %1$s %2$s", "-I 3 -L"},
    {"flac", "flac", "sox %1$s %2$s", ""},
    {"ogg", "ogg", "oggenc -Q %1$s -o %2$s", ""},
    {"opus", "opus", "opusenc --quiet %1$s %2$s", ""},
    {"m4a", "m4a", "ffmpeg -nostdin -v error -i %1$s -c:a aac %2$s", ""},
};

// The RMS of the whole output of the file, its gain chosen as the player chooses it.
double played_rms(const std::string& file) {
    Music* m = music_load(file.c_str());
    EXPECT_NE(m, nullptr) << file;
    if (!m) return 0;
    music_set_gain(m, replay_gain_for(file.c_str()));
    double level = rms(render_to_the_end(m, 2.0));
    music_free(m);
    return level;
}
}  // namespace

// Files tagged by a tagger of its own (loudgain: ReplayGain 2.0 through libebur128) as one album
// of a loud and a quiet track: TRACK plays both equally loud, in every format alike; ALBUM keeps
// their difference, and so does OFF, which plays them as decoded; in shuffle ALBUM takes the
// track's value.
TEST_F(Engine, ReplayGainEvensTracksOfEveryFormatOrKeepsTheirAlbumsDifference) {
    ASSERT_TRUE(shell(LEVELS_SOURCE));
    struct Mode {
        int setting, shuffle;
        double difference;  // dB from the quiet track to the loud one
    };
    const Mode modes[] = {{REPLAY_GAIN_OFF, 0, 12}, {REPLAY_GAIN_TRACK, 0, 0}, {REPLAY_GAIN_ALBUM, 0, 12},
                          {REPLAY_GAIN_ALBUM, 1, 0}};
    std::vector<double> evened;  // the loud track of each format under TRACK
    for (const TaggedFormat& f : TAGGED_FORMATS) {
        SCOPED_TRACE(f.name);
        if (opus_left_out(std::string(".") + f.extension)) continue;
        std::string loud = std::string(f.name) + "-loud." + f.extension, quiet = std::string(f.name) + "-quiet." + f.extension;
        char command[512];
        snprintf(command, sizeof command, f.encode, "loud.wav", loud.c_str());
        std::string make = command;
        snprintf(command, sizeof command, f.encode, "quiet.wav", quiet.c_str());
        make += std::string(" && ") + command + " && loudgain -q -a -s i " + f.tagger_options + " " + loud + " " +
                quiet + " >/dev/null";
        ASSERT_TRUE(shell(make));

        TagFields loud_tags, quiet_tags;
        read_tags(path(loud).c_str(), &loud_tags);
        read_tags(path(quiet).c_str(), &quiet_tags);
        const ReplayGain &l = loud_tags.replay_gain, &q = quiet_tags.replay_gain;
        ASSERT_TRUE(l.has_track && l.has_album && q.has_track && q.has_album);
        EXPECT_NEAR(q.track_gain - l.track_gain, 1200, 50);
        EXPECT_EQ(l.album_gain, q.album_gain);
        EXPECT_FALSE(loud_tags.title[0]) << "a file with only loudness values shows its name";

        Music* plain = music_load(path(loud).c_str());
        ASSERT_NE(plain, nullptr);
        std::vector<int16_t> as_decoded = render_to_the_end(plain, 2.0);
        music_free(plain);
        for (const Mode& mode : modes) {
            SCOPED_TRACE(testing::Message() << "setting " << mode.setting << ", shuffle " << mode.shuffle);
            state.replay_gain = mode.setting;
            state.shuffle = mode.shuffle;
            double loud_rms = played_rms(path(loud)), quiet_rms = played_rms(path(quiet));
            EXPECT_NEAR(decibels(loud_rms / quiet_rms), mode.difference, 1.0);
            if (mode.setting == REPLAY_GAIN_OFF) {
                EXPECT_EQ(loud_rms, rms(as_decoded));
            } else if (mode.setting == REPLAY_GAIN_TRACK) {
                evened.push_back(loud_rms);
            }
        }
    }
    ASSERT_FALSE(evened.empty());
    auto [low, high] = std::minmax_element(evened.begin(), evened.end());
    EXPECT_LT(decibels(*high / *low), 1.0) << "the formats are not evened alike";
}

// A quiet track with one loud moment asks for a large gain; its peak lowers it so that nothing
// clips, where the gain alone would.
TEST_F(Engine, ReplayGainIsLoweredWhereThePeakWouldClip) {
    ASSERT_TRUE(shell("sox -n -r 44100 -c 2 -b 16 -t wavpcm soft.wav synth 2 sine 440 gain -30 && "
                      "sox -n -r 44100 -c 2 -b 16 -t wavpcm burst.wav synth 0.05 sine 440 gain -1 && "
                      "sox soft.wav burst.wav peak.flac && loudgain -q -s i peak.flac >/dev/null"));
    TagFields tags;
    read_tags(path("peak.flac").c_str(), &tags);
    const ReplayGain& g = tags.replay_gain;
    ASSERT_TRUE(g.has_track);
    ASSERT_GT(g.track_peak, 0u);
    ReplayGain unbounded = g;
    unbounded.track_peak = 0;
    ASSERT_GT(static_cast<double>(replay_gain_factor(unbounded, false)) * g.track_peak, 65536.0 * 65536.0)
        << "the gain alone would not clip: the case shows nothing";

    state.replay_gain = REPLAY_GAIN_TRACK;
    Music* m = music_load(path("peak.flac").c_str());
    ASSERT_NE(m, nullptr);
    music_set_gain(m, replay_gain_for(path("peak.flac").c_str()));
    std::vector<int16_t> out = render_to_the_end(m, 2.1);
    music_free(m);
    auto [low, high] = std::minmax_element(out.begin(), out.end());
    int loudest = std::max(-static_cast<int>(*low), static_cast<int>(*high));
    EXPECT_LT(loudest, 32767) << "clipped";
    EXPECT_GT(loudest, 32767 * 0.95) << "lowered more than the peak asks";
}

// At a gapless join the next track's gain holds from its first sample, the last track's up to
// its last: two tracks of one constant level, played at half and at twice their level.
TEST_F(Engine, GainChangesAtTheFirstSampleOfTheJoinedTrack) {
    constexpr int FRAMES = 3000, LEVEL = 8000;
    // 16-bit mono at the device's rate: no conversion between the file and the output.
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    std::string wav = "RIFF" + le(36 + FRAMES * 2, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(MUSIC_RATE, 4) +
                      le(MUSIC_RATE * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(FRAMES * 2, 4);
    for (int i = 0; i < FRAMES; ++i) wav += le(LEVEL, 2);
    write_file("a.wav", wav);
    write_file("b.wav", wav);
    Music* a = music_load(path("a.wav").c_str());
    Music* b = music_load(path("b.wav").c_str());
    ASSERT_TRUE(a && b);
    music_set_gain(a, MUSIC_UNITY_GAIN / 2);
    music_set_gain(b, MUSIC_UNITY_GAIN * 2);
    ASSERT_EQ(music_play(a), 0);
    ASSERT_TRUE(music_prime(b));
    music_queue(b);
    std::vector<int16_t> out;
    uint8_t buf[4096];
    for (int i = 0; i < 100 && music_playing(); ++i) {
        int made = music_render(buf, sizeof buf);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.insert(out.end(), s, s + made / 2);
    }
    ASSERT_EQ(out.size(), 2u * 2 * FRAMES);
    std::vector<int16_t> expected(2 * FRAMES, LEVEL / 2);
    expected.insert(expected.end(), 2 * FRAMES, LEVEL * 2);
    EXPECT_EQ(out, expected);
    music_free(a);
    music_free(b);
}
