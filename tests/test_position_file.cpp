// Resume at the position: the second within the track is kept in its own file beside the memory
// file, written at every track start, at pause, when the LCD goes off by its timer, once a
// minute of play and at every way out; the next start resumes the remembered track there, or from 0 when the file
// does not name that track.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/state.h"
#include "device/registers.h"
#include "playback/engine/music.h"
#include "playback/play_clock.h"
#include "playback/position_file.h"
#include "playback/track_start.h"
#include "tests/playback_fixture.h"

namespace {
constexpr const char* TRACK = "/music/long mix.mp3";
constexpr int64_t SIZE = 123456789;

// Each field of a good record changed in turn: every change is refused.
struct Damage {
    const char* name;
    std::string (*change)(std::string record);
};

std::string replace_line(std::string r, int line, const std::string& with) {
    size_t from = 0;
    for (int i = 0; i < line; ++i) from = r.find('\n', from) + 1;
    size_t to = r.find('\n', from);
    return r.replace(from, to - from, with);
}

const Damage DAMAGES[] = {
    {"another track", [](std::string r) { return replace_line(r, 0, "/music/other.mp3"); }},
    {"the path cut", [](std::string r) { return replace_line(r, 0, "/music/long"); }},
    {"another size", [](std::string r) { return replace_line(r, 1, "123456780"); }},
    {"a size that is no number", [](std::string r) { return replace_line(r, 1, "12345x789"); }},
    {"a second that is no number", [](std::string r) { return replace_line(r, 2, "9O"); }},
    {"a negative second", [](std::string r) { return replace_line(r, 2, "-90"); }},
    {"a digit of the second changed", [](std::string r) { return replace_line(r, 2, "91"); }},
    {"the check changed", [](std::string r) { return replace_line(r, 3, "00000000"); }},
    {"the check missing", [](std::string r) { return r.substr(0, r.rfind('\n', r.size() - 2) + 1); }},
    {"cut before its end", [](std::string r) { return r.substr(0, r.size() - 1); }},
    {"bytes after its end", [](std::string r) { return r + "x"; }},
    {"a line end as CR LF", [](std::string r) { return r.replace(r.find('\n'), 1, "\r\n"); }},
    {"empty", [](std::string) { return std::string(); }},
    {"a stray line end", [](std::string) { return std::string("\n"); }},
};
}  // namespace

TEST(PositionRecord, AGoodRecordGivesItsSecondAndEveryDamagedFieldGivesNone) {
    const std::string good = position_record(TRACK, SIZE, 90);
    EXPECT_EQ(position_in_record(good, TRACK, SIZE), 90);
    EXPECT_EQ(position_in_record(good, "/music/other.mp3", SIZE), -1) << "asked for another track";
    EXPECT_EQ(position_in_record(good, TRACK, SIZE + 1), -1) << "the file changed its size";
    for (const Damage& d : DAMAGES) {
        std::string bad = d.change(good);
        EXPECT_NE(bad, good) << d.name;
        EXPECT_EQ(position_in_record(bad, TRACK, SIZE), -1) << d.name;
    }
}

class ResumePosition : public PlaybackTest {
protected:
    // A 20 s tone as the remembered track, with its memory file and marker.
    void SetUp() override {
        PlaybackTest::SetUp();
        ASSERT_TRUE(shell("sox -n -r 44100 -c 1 -b 16 -t wavpcm long.wav synth 20 sine 200:2000 vol 0.3"));
        ASSERT_TRUE(shell("sox -n -r 44100 -c 1 -b 16 -t wavpcm other.wav synth 3 sine 300 vol 0.3"));
        ASSERT_TRUE(join_path(state.memory_path, dir.c_str(), "memory.vesp"));
        write_file("memory.vesp", dir + "\nlong.wav\nno\nx\n/tmp/layout.skin\nno\nno\nno\none\n140\nfil\ntraaaalala");
    }

    // A track that outlasts a slow machine's run of the test in real time (the dummy device
    // plays it while the injected clock runs the minutes).
    // Silence of 15 minutes, 8 kHz mono: a header and a file extended with zeros.
    void make_long_track_last(const std::string& name = "long.wav") {
        const uint32_t data = 900u * 8000u * 2u;
        std::string h = "RIFF" + le32(36 + data) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(8000) +
                        le32(16000) + le16(2) + le16(16) + "data" + le32(data);
        write_file(name, h);
        ASSERT_EQ(truncate(path(name).c_str(), static_cast<off_t>(h.size() + data)), 0);
    }
    static std::string le16(uint32_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; }
    static std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

    int64_t size_of(const std::string& name) const {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0 ? st.st_size : -1;
    }

    // Starts the loop as the program does (the marker first), then one pass.
    void start() {
        write_file("ok.vesp", "");
        start_loop();
        pass();
    }
    bool shows_clock(int seconds) const {
        return shows_digits(seconds / 600, seconds / 60 % 10, seconds % 60 / 10, seconds % 10);
    }
};

TEST_F(ResumePosition, TheRememberedTrackStartsAtItsSecondOrFromZero) {
    struct Case {
        const char* name;
        const char* track;  // named by the file; null for no file
        int64_t size_off;   // added to the track's size
        int second;
        int starts_at;
        bool cut;  // the record loses its end
    };
    const Case cases[] = {
        {"its second", "long.wav", 0, 12, 12, false},
        {"no file", nullptr, 0, 0, 0, false},
        {"another track", "other.wav", 0, 12, 0, false},
        {"the same name, another size", "long.wav", 2, 12, 0, false},
        {"in the last two seconds", "long.wav", 0, 18, 0, false},
        {"damaged", "long.wav", 0, 12, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.track) {
            std::string record = position_record((dir + "/" + c.track).c_str(), size_of(c.track) + c.size_off, c.second);
            write_file("position.vesp", c.cut ? record.substr(0, record.size() - 3) : record);
        }
        start();
        ASSERT_NE(state.music, nullptr);
        EXPECT_EQ(state.position, c.starts_at);
        EXPECT_TRUE(shows_clock(c.starts_at));
        // The clock goes on from there, and the bar stands at the second's share of the 20 s.
        advance_ms(1000);
        pass();
        EXPECT_TRUE(shows_clock(c.starts_at + 1));
        EXPECT_EQ(state.position, c.starts_at + 1);
        EXPECT_EQ(static_cast<int>(state.progress), (c.starts_at + 1) * 100 / 20);
        // A fresh start for the next case, in a fresh directory.
        TearDown();
        SetUp();
    }
}

TEST_F(ResumePosition, TheSoundStartsAtTheRememberedSecondFromItsFirstSample) {
    // Rendered by the engine (no device): the sweep's pitch tells where the sound stands.
    write_file("position.vesp", position_record((dir + "/long.wav").c_str(), size_of("long.wav"), 10));
    load_builtin_skin();
    state.track_path = "long.wav";
    state.resume_position_pending = 1;
    ASSERT_TRUE(start_track());
    EXPECT_EQ(state.position, 10);
    EXPECT_TRUE(shows_clock(10));
    EXPECT_EQ(static_cast<int>(state.progress), 50);
    // Upward zero crossings of the first tenth of a second: 200 Hz + 90 Hz a second, at 10 s.
    std::vector<int16_t> out(2 * 4410);
    music_render(reinterpret_cast<uint8_t*>(out.data()), static_cast<int>(out.size() * 2));
    int crossings = 0;
    for (size_t i = 1; i < out.size() / 2; ++i)
        if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0) ++crossings;
    EXPECT_NEAR(crossings * 10, 200 + 90 * 10, 30);
}

TEST_F(ResumePosition, PauseTheLcdTimerAndEachMinuteOfPlayWriteTheSecond) {
    make_long_track_last();
    const std::string track = dir + "/long.wav";
    start();
    ASSERT_EQ(state.position, 0);
    auto remembered = [&] { return position_in_record(read_file("position.vesp"), track.c_str(), size_of("long.wav")); };

    // The track start names the track at its start; a minute of play has not passed yet.
    ASSERT_TRUE(pass_until_remembered());
    EXPECT_EQ(remembered(), 0);
    for (int s = 0; s < 5; ++s) {
        advance_ms(1000);
        pass();
    }
    EXPECT_EQ(remembered(), 0) << "written again before a minute of play";
    press(BUTTON_X);  // pause
    pass();
    EXPECT_EQ(remembered(), 5);
    press(BUTTON_X);  // resume
    pass();

    // A minute of play later it is written again, once.
    for (int s = 0; s < 60; ++s) {
        advance_ms(1000);
        pass();
    }
    int at_minute = remembered();
    EXPECT_GE(at_minute, 60);
    unlink(path("position.vesp").c_str());
    advance_ms(1000);
    pass();
    EXPECT_EQ(access(path("position.vesp").c_str(), F_OK), -1) << "written again within the minute";

    // The LCD goes off by its countdown (AUTO OFF+LOCKUP): the second is written.
    state.screen_setup = 2;
    state.idle_count = 0;
    for (int i = 0; i < 2000 && !state.lcd_off; ++i) {
        advance_ms(100);
        pass();
    }
    ASSERT_EQ(state.lcd_off, 1) << "the LCD never went off";
    EXPECT_NEAR(remembered(), state.position, 1);
}

TEST_F(ResumePosition, EveryWayOutWritesTheSecondAndTheSettings) {
    // The player runs and leaves in a child of its own; X in OPTIONS is the way out that the
    // QUIT of SIGTERM, SIGINT and the window's close also takes.
    make_long_track_last();
    EXPECT_EXIT(
        {
            start();
            for (int s = 0; s < 7; ++s) {
                advance_ms(1000);
                pass();
            }
            press(BUTTON_VOL_DOWN);
            press(BUTTON_Y);  // shuffle on
            press(BUTTON_SELECT);
            press(BUTTON_A);  // PLAYER OPTIONS
            press(BUTTON_Y);  // the next screen view
            press(BUTTON_SELECT);
            press(BUTTON_SELECT);
            pass();
            press(BUTTON_X);
            pass();
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string track = dir + "/long.wav";
    EXPECT_EQ(position_in_record(read_file("position.vesp"), track.c_str(), size_of("long.wav")), 7);
    std::string memory = read_file("memory.vesp");
    EXPECT_NE(memory.find("\nlong.wav\nyes\n" + std::string(1, char(110)) + "\n"), std::string::npos) << memory;
    EXPECT_NE(memory.find("\ngfx\ntraaaalala"), std::string::npos) << memory;
}

TEST_F(ResumePosition, TheWriteReplacesTheFileWholeThroughARename) {
    make_long_track_last();
    start();
    for (int s = 0; s < 3; ++s) {
        advance_ms(1000);
        pass();
    }
    write_file("position.vesp", "old");
    // A second name for the same file: a write in place would change it too, a rename does not.
    ASSERT_EQ(link(path("position.vesp").c_str(), path("old-link").c_str()), 0);
    write_position_file();
    EXPECT_EQ(read_file("old-link"), "old");
    EXPECT_EQ(position_in_record(read_file("position.vesp"), (dir + "/long.wav").c_str(), size_of("long.wav")), 3);
    for (const std::string& name : names_in(dir)) EXPECT_EQ(name.find(".vesperon-write-"), std::string::npos) << name;
}

// Every track start names the started track in the position file right after the memory file,
// at the second it starts from: whatever way the player ends next (kill -9 included: nothing
// more is written), the next start resumes the remembered track at its own second.
TEST_F(ResumePosition, EveryTrackStartNamesItsTrackInBothFiles) {
    struct Case {
        const char* what;
        std::vector<int> presses;
        bool until_end;  // then waits for the started track to end by itself
    };
    const Case cases[] = {
        {"R", {BUTTON_R}, false},
        {"L", {BUTTON_L}, false},
        {"B on another entry", {BUTTON_DOWN, BUTTON_B}, false},
        {"Y while paused", {BUTTON_X, BUTTON_Y}, false},
        {"the end of a track", {BUTTON_R}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("position.vesp", position_record((dir + "/long.wav").c_str(), size_of("long.wav"), 12));
        start();
        ASSERT_EQ(state.position, 12);
        advance_ms(1000);
        pass();
        for (int b : c.presses) {
            press(b);
            pass();
        }
        if (c.until_end) {
            const std::string ending = state.playing_path;
            for (uint32_t t = SDL_GetTicks(); ending == state.playing_path && SDL_GetTicks() - t < 10000; SDL_Delay(5))
                pass();
        }
        ASSERT_TRUE(pass_until_remembered());
        std::string memory = read_file("memory.vesp");
        std::string track = memory.substr(memory.find('\n') + 1);
        track = track.substr(0, track.find('\n'));
        EXPECT_EQ(dir + "/" + track, std::string(state.playing_path));
        EXPECT_EQ(position_in_record(read_file("position.vesp"), (dir + "/" + track).c_str(), size_of(track)),
                  state.position);
        TearDown();
        SetUp();
    }
}

// Entering another folder replaces the list under the playing track; a way out then still names
// the track that plays in both files, and the next start resumes it at its second.
TEST_F(ResumePosition, AWayOutAfterAnotherFolderWasEnteredNamesThePlayingTrack) {
    make_long_track_last();
    make_long_track_last("more.wav");
    make_dir("sub");
    ASSERT_TRUE(shell("cp other.wav sub/a.wav && cp other.wav sub/b.wav"));
    EXPECT_EXIT(
        {
            start();
            press(BUTTON_R);  // more.wav, the list's second entry
            pass();
            if (!pass_until_remembered()) _exit(10);
            for (int s = 0; s < 5; ++s) {
                advance_ms(1000);
                pass();
            }
            state.dir_cursor = 1;  // "sub"
            press(BUTTON_B);
            pass();
            if (state.music_count != 2 || !music_playing()) _exit(11);
            press(BUTTON_SELECT);
            pass();
            press(BUTTON_X);
            pass();
            _exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string memory = read_file("memory.vesp");
    EXPECT_EQ(memory.rfind(dir + "\nmore.wav\n", 0), 0u) << memory;
    const std::string track = dir + "/more.wav";
    EXPECT_EQ(position_in_record(read_file("position.vesp"), track.c_str(), size_of("more.wav")), 5);
    start();
    EXPECT_EQ(std::string(state.playing_path), track);
    EXPECT_EQ(state.position, 5);
}
