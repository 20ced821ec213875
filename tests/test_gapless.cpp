// Gapless playback: the halves of one tone, split at a sample that is no frame boundary, play
// as one through the engine, and the main loop keeps what comes next prepared as the plan
// changes, taking over the track the engine already plays at the join.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/state.h"
#include "playback/engine/music.h"
#include "playback/next_track.h"
#include "playback/sequence.h"
#include "tests/playback_fixture.h"

namespace {
constexpr double TONE_HZ = 440.0;
constexpr double AMPLITUDE = 0.5;
// Frames of the first half at the tone's rate: no MPEG frame (1152), Vorbis block or FLAC
// block ends there.
constexpr int SPLIT_AT = 33337;
constexpr double WHOLE_SECONDS = 1.6;

int joins_told = 0;
void count_join() { ++joins_told; }

struct Format {
    const char* name;
    int rate;            // of the tone
    const char* second;  // rate of the second half when it differs ("" for the same)
    const char* ext;
    const char* encode;  // in.wav to out.<ext>; %1$s in, %2$s out
    // The largest step allowed at the join: `slopes` times the tone's own slope, or, for a lossy
    // or converted join, `noise` times the largest step of the output away from the join.
    double slopes;
    double noise;
    // Samples the second half may be shifted by: a join between two rates falls between samples.
    int shift;
};

// MP3 halves are encoded apart: each encoder sees silence past its edge, so the coding error is
// largest at the join (about four times that of the middle; ffmpeg's gapless decoding of the same
// halves makes as large a step).
const Format FORMATS[] = {
    {"wav", 44100, "", "wav", "cp %1$s %2$s", 1.05, 0, 0},
    {"flac", 44100, "", "flac", "sox %1$s %2$s", 1.05, 0, 0},
    {"ogg", 44100, "", "ogg", "oggenc -Q -q 6 %1$s -o %2$s", 0, 1.5, 0},
    {"mp3", 44100, "", "mp3", "lame --quiet -b 192 %1$s %2$s", 0, 4.0, 0},
    {"wav-48k-resampled", 48000, "", "wav", "cp %1$s %2$s", 1.05, 0, 0},
    {"flac-48k-then-44k", 48000, "44100", "flac", "sox %1$s %2$s", 0, 2.0, 2},
};

// The output of `first` and then the queued `second`, to the end of both.
std::vector<int16_t> render_pair(Music* first, Music* second, bool* joined) {
    std::vector<int16_t> out;
    EXPECT_EQ(music_play(first), 0);
    EXPECT_TRUE(music_prime(second));
    EXPECT_EQ(music_queue(second), nullptr);
    uint8_t buf[4096];
    for (int i = 0; music_playing() && i < 4 * WHOLE_SECONDS * MUSIC_RATE * 4 / sizeof buf; ++i) {
        int made = music_render(buf, sizeof buf);
        const auto* s = reinterpret_cast<const int16_t*>(buf);
        out.insert(out.end(), s, s + made / 2);
    }
    *joined = music_take_joined();
    return out;
}

// Left-channel samples [from, to).
std::vector<int> left(const std::vector<int16_t>& stereo, size_t from, size_t to) {
    std::vector<int> l;
    for (size_t i = from; i < to && 2 * i < stereo.size(); ++i) l.push_back(stereo[2 * i]);
    return l;
}

int largest_step(const std::vector<int>& s) {
    int m = 0;
    for (size_t i = 1; i < s.size(); ++i) m = std::max(m, std::abs(s[i] - s[i - 1]));
    return m;
}

// The longest run of samples within +-4 of 0: a sine of this level crosses 0 in one sample.
int longest_quiet_run(const std::vector<int>& s) {
    int longest = 0, run = 0;
    for (int v : s) {
        run = std::abs(v) <= 4 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}
}  // namespace

class Gapless : public PlaybackTest {
protected:
    // The tone whole, and its halves split at SPLIT_AT, in the format's encoding: a.<ext>, b.<ext>.
    void make_halves(const Format& f) {
        char cmd[512];
        snprintf(cmd, sizeof cmd,
                 "sox -n -r %d -c 2 -b 16 -t wavpcm whole.wav synth %.2f sine %.0f vol %.2f && "
                 "sox whole.wav -t wavpcm a.wav trim 0 %ds && sox whole.wav -t wavpcm b.wav trim %ds",
                 f.rate, WHOLE_SECONDS, TONE_HZ, AMPLITUDE, SPLIT_AT, SPLIT_AT);
        ASSERT_TRUE(shell(cmd)) << cmd;
        if (*f.second) {
            snprintf(cmd, sizeof cmd, "sox b.wav -r %s -t wavpcm b2.wav rate -v && mv b2.wav b.wav", f.second);
            ASSERT_TRUE(shell(cmd)) << cmd;
        }
        for (const char* half : {"a", "b"}) {
            std::string in = std::string(half) + ".wav", out = std::string(half) + "-enc." + f.ext;
            snprintf(cmd, sizeof cmd, f.encode, in.c_str(), out.c_str());
            ASSERT_TRUE(shell(cmd)) << cmd;
            ASSERT_TRUE(shell("mv '" + out + "' " + half + "." + f.ext));
        }
    }
};

TEST_F(Gapless, HalvesOfOneToneJoinWithoutAGapInEveryFormat) {
    for (const Format& f : FORMATS) {
        SCOPED_TRACE(f.name);
        make_halves(f);
        std::string ext = f.ext;
        Music* a = music_load(path("a." + ext).c_str());
        Music* b = music_load(path("b." + ext).c_str());
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        joins_told = 0;
        music_hook_finished(count_join);
        bool joined = false;
        std::vector<int16_t> out = render_pair(a, b, &joined);
        EXPECT_TRUE(joined);
        EXPECT_EQ(joins_told, 2) << "the join and the end are each told once";

        const double whole_frames = WHOLE_SECONDS * MUSIC_RATE;
        const double frames = static_cast<double>(out.size() / 2);
        EXPECT_NEAR(frames, whole_frames, 0.005 * MUSIC_RATE) << "length differs by more than 5 ms";

        const size_t join = static_cast<size_t>(static_cast<double>(SPLIT_AT) * MUSIC_RATE / f.rate);
        std::vector<int> around = left(out, join - 2000, join + 2000);
        ASSERT_EQ(around.size(), 4000u);
        EXPECT_LE(longest_quiet_run(around), 1) << "silence at the join";

        const double slope = 2 * M_PI * TONE_HZ / MUSIC_RATE * AMPLITUDE * 32767;
        const int join_step = largest_step(left(out, join - 64, join + 64));
        if (f.slopes > 0) {
            EXPECT_LE(join_step, slope * f.slopes + 2) << "a step at the join";
        } else {
            EXPECT_LE(join_step, largest_step(left(out, MUSIC_RATE / 10, join - 2000)) * f.noise) << "a step at the join";
        }
        // The second half lies where the whole tone has it: no frame lost or added at the join.
        auto error = [&](size_t from) {
            double e = 0;
            for (size_t n = from; n < from + 2000 && 2 * n < out.size(); ++n)
                e = std::max(e, std::abs(out[2 * n] - AMPLITUDE * 32767 * std::sin(2 * M_PI * TONE_HZ * n / MUSIC_RATE)));
            return e;
        };
        EXPECT_LE(error(join + 10000), 1.5 * error(join / 2) + 0.01 * AMPLITUDE * 32767 + f.shift * slope)
            << "the second half is shifted";
        music_free(a);
        music_free(b);
    }
    music_hook_finished(nullptr);
}

TEST_F(Gapless, AWithdrawnTrackIsNotJoinedAndAFreedOneLeavesTheQueue) {
    ASSERT_TRUE(shell("sox -n -r 44100 -c 1 -b 16 -t wavpcm a.wav synth 0.2 sine 440 && cp a.wav b.wav"));
    for (bool by_free : {false, true}) {
        SCOPED_TRACE(by_free ? "freed" : "withdrawn");
        Music* a = music_load(path("a.wav").c_str());
        Music* b = music_load(path("b.wav").c_str());
        ASSERT_EQ(music_play(a), 0);
        ASSERT_TRUE(music_prime(b));
        music_queue(b);
        if (by_free) {
            music_free(b);
            b = nullptr;
        } else {
            EXPECT_EQ(music_queue(nullptr), b);
        }
        uint8_t buf[4096];
        long frames = 0;
        for (int i = 0; music_playing() && i < 100; ++i) frames += music_render(buf, sizeof buf) / 4;
        EXPECT_NEAR(frames, 0.2 * MUSIC_RATE, 2);
        EXPECT_FALSE(music_take_joined());
        music_free(a);
        music_free(b);
    }
}

namespace {
constexpr int TRACK_FRAMES = 22050;  // each track of the list: half a second at 44.1 kHz
}  // namespace

class GaplessLoop : public Gapless {
public:
    void tap(int button) { press(button); }
    std::string file(const std::string& name) const { return path(name); }

protected:
    void SetUp() override {
        Gapless::SetUp();
        load_builtin_skin();
        ASSERT_TRUE(shell("for t in a:440 b:550 c:660 d:770; do sox -n -r 44100 -c 1 -b 16 -t wavpcm ${t%:*}.wav "
                          "synth 0.5 sine ${t#*:} vol 0.5 || exit 1; done"));
        set_list({"a.wav", "b.wav", "c.wav", "d.wav"});
    }

    // `frames` of device output, as the audio callback would take them; the left channel.
    std::vector<int> render(int frames) {
        std::vector<int> out;
        int16_t buf[2 * 512];
        while (frames > 0) {
            int n = std::min(frames, 512);
            music_render(reinterpret_cast<uint8_t*>(buf), n * 4);
            for (int i = 0; i < n; ++i) out.push_back(buf[2 * i]);
            frames -= n;
        }
        return out;
    }
};

namespace {
struct PlanCase {
    const char* name;
    void (*act)(GaplessLoop& t);
    const char* starts;  // the entry the end starts; null: the one after the cursor in the new order
    bool joined;         // by the engine, at the last sample (else by the start of today)
};

// Four tracks a, b, c, d; a plays when the case acts, just before its end.
const PlanCase PLAN_CASES[] = {
    {"nothing changes", [](GaplessLoop&) {}, "b.wav", true},
    {"R starts b: c follows it", [](GaplessLoop& t) { t.tap(BUTTON_R); }, "c.wav", true},
    {"L starts d: a follows it", [](GaplessLoop& t) { t.tap(BUTTON_L); }, "a.wav", true},
    {"repeat one loops a", [](GaplessLoop& t) { t.tap(BUTTON_START); }, "a.wav", true},
    {"the cursor moves to b: c follows", [](GaplessLoop& t) { t.tap(BUTTON_DOWN); }, "c.wav", true},
    {"shuffle on reorders the list", [](GaplessLoop& t) { t.tap(BUTTON_Y); }, nullptr, true},
    {"b removed from the playlist", [](GaplessLoop&) { state.music_files.set(1, REMOVED_MARK); }, "c.wav", true},
    {"b damaged on the card: passed over for c",
     [](GaplessLoop& t) {
         FILE* f = fopen(t.file("b.wav").c_str(), "wb");
         fputs("RIFF\x10\0\0\0WAVEdata", f);
         fclose(f);
     },
     "c.wav", false},
};
}  // namespace


TEST_F(GaplessLoop, ThePreparedTrackFollowsThePlanAndPlaysOnFromTheLastSample) {
    music_hook_finished(end_of_music_hook);
    for (const PlanCase& c : PLAN_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(shell("sox -n -r 44100 -c 1 -b 16 -t wavpcm b.wav synth 0.5 sine 550 vol 0.5"));
        set_list({"a.wav", "b.wav", "c.wav", "d.wav"});
        state.repeat_track = 0;
        select(0);
        ASSERT_TRUE(start_from_zero());
        // A second of play: the end is no quick end, which a whole round of would stop the list.
        advance_ms(1000);
        pass();
        ASSERT_NE(state.next_music, nullptr) << "nothing prepared after a start";
        EXPECT_STREQ(state.next_entry, "b.wav");

        render(TRACK_FRAMES - 1500);
        c.act(*this);
        pass();
        std::string expected = c.starts ? c.starts : state.music_files.at((state.file_cursor + 1) % state.music_count);
        Music* prepared = state.next_music;
        if (state.repeat_track) {
            EXPECT_EQ(prepared, state.music) << "the playing file was opened a second time";
        }
        std::vector<int> out;
        for (int i = 0; state.music_finished == 0 && i < 200; ++i) {
            std::vector<int> more = render(256);
            out.insert(out.end(), more.begin(), more.end());
        }
        ASSERT_EQ(state.music_finished, 1) << "the track never ended";
        pass();
        EXPECT_EQ(state.track_path, expected);
        if (c.joined) {
            EXPECT_EQ(state.music, prepared) << "the track was loaded again";
            std::vector<int> after = render(2000);
            out.insert(out.end(), after.begin(), after.end());
            EXPECT_LE(longest_quiet_run(std::vector<int>(out.end() - 3000, out.end())), 1) << "silence at the join";
        } else {
            EXPECT_EQ(prepared, nullptr) << "a damaged file was prepared";
        }
        EXPECT_TRUE(music_playing());
        // What the end started is itself followed by the plan.
        pass();
        EXPECT_NE(state.next_music, nullptr);
        state.repeat_track = 0;
        state.shuffle = 0;
    }
    music_hook_finished(nullptr);
}

TEST_F(GaplessLoop, APreparedFileDeletedOrDamagedBeforeTheJoinIsPassedOverAsToday) {
    struct Case {
        const char* what;
        bool (*spoil)(const std::string& file);
    } cases[] = {
        {"deleted", [](const std::string& file) { return unlink(file.c_str()) == 0; }},
        // Written over with bytes no decoder takes, as a copy cut short by a full card would be.
        {"damaged",
         [](const std::string& file) {
             FILE* f = fopen(file.c_str(), "wb");
             return f && fputs("not a sound file", f) >= 0 && fclose(f) == 0;
         }},
    };
    music_hook_finished(end_of_music_hook);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(shell("sox -n -r 44100 -c 1 -b 16 -t wavpcm b.wav synth 0.5 sine 550 vol 0.5"));
        select(0);
        ASSERT_TRUE(start_from_zero());
        pass();
        ASSERT_NE(state.next_music, nullptr);
        render(TRACK_FRAMES - 1000);
        ASSERT_TRUE(c.spoil(file("b.wav")));
        pass();
        EXPECT_EQ(state.next_music, nullptr) << "a spoilt file stays prepared";
        for (int i = 0; state.music_finished == 0 && i < 50; ++i) render(256);
        ASSERT_EQ(state.music_finished, 1);
        pass();
        // The start of the spoilt entry is refused and another one is picked; it plays.
        EXPECT_TRUE(music_playing());
        EXPECT_STRNE(state.track_path, "b.wav");
        EXPECT_NE(state.music, nullptr);
        music_halt();
        state.music_finished = 0;
    }
    music_hook_finished(nullptr);
}
