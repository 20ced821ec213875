/*
 * Checks the play clock and what moves with it: position and progress knob, pause and stop,
 * seeking with left or right held, volume, and resuming a track at start. Tests put digits,
 * position and key word straight into the global state, advance time with advance_ms(), run a
 * clock step or a seek pass, and compare state and screen. Because time moves only on request
 * here, clock bases can be compared to the millisecond. Pause and seek act on loaded music, so
 * their tests open the audio and start a fixture first.
 */
#include <unistd.h>

#include "device/clock.h"
#include "playback/engine/music.h"
#include "playback/play_clock.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "tests/playback_fixture.h"

namespace {
// The clock's four counters as kept in the state. The tens of minutes may leave 0 to 9: they reach
// 10 after 99:59 and -1 below 0:00, while the screen has one digit for them.
struct Digits {
    int min_tens, min_units, sec_tens, sec_units;
};

void set_digits(Digits d) {
    state.min_tens = d.min_tens;
    state.min_units = d.min_units;
    state.sec_tens = d.sec_tens;
    state.sec_units = d.sec_units;
}

void expect_digits(Digits d) {
    EXPECT_EQ(state.min_tens, d.min_tens);
    EXPECT_EQ(state.min_units, d.min_units);
    EXPECT_EQ(state.sec_tens, d.sec_tens);
    EXPECT_EQ(state.sec_units, d.sec_units);
}

// One main-loop clock step.
bool clock_step() {
    // The tick goes first, and clock_second() then reports whether a new second was counted.
    clock_tick();
    return clock_second();
}
}  // namespace

class PlayClock : public PlaybackTest {
protected:
    // The digits as they were at `d`, with the clock running from its base.
    void running_at(Digits d) {
        set_digits(d);
        state.clock_stopped = 0;
        // The base is the moment the units of seconds were 0, not the start of the track. For 0:34
        // it lies 4000 ms back. Unsigned arithmetic keeps the difference right even when the
        // subtraction wraps.
        state.clock_base = now_ms() - static_cast<uint32_t>(d.sec_units) * 1000u;
        // Equal to the current units, so the first step does not take the digits just set for a
        // new second.
        state.prev_sec_units = d.sec_units;
    }

    // Copies the fixture, loads it into state.music and starts it. The audio has to be open before
    // this is called.
    void play_fixture(const char* fixture) {
        copy_fixture(fixture, fixture);
        state.music = music_load(path(fixture).c_str());
        ASSERT_NE(state.music, nullptr);
        ASSERT_EQ(music_play(state.music), 0);
    }

    // The leading spaces in the expected texts belong to them, since they place the words within
    // the banner.
    bool shows_banner(const char* text) const {
        return shows_text(text, state.font_12, 20, 157, WHITE, 0, 156, 200, 14);
    }

    bool shows_shown_digits(Digits d) const {
        // Reduces a counter to the digit on the screen: 10 shows as 0, and so does -1.
        auto shown = [](int v) { return v >= 0 ? v % 10 : 0; };
        return shows_digits(shown(d.min_tens), shown(d.min_units), shown(d.sec_tens), shown(d.sec_units));
    }
};

TEST_F(PlayClock, SecondsCarryIntoMinutesAndTensOfMinutes) {
    load_builtin_skin();
    struct {
        Digits before, after;
    } cases[] = {
        {{0, 0, 0, 7}, {0, 0, 0, 8}},
        {{0, 0, 5, 9}, {0, 1, 0, 0}},
        {{0, 9, 5, 9}, {1, 0, 0, 0}},
        {{9, 9, 5, 9}, {10, 0, 0, 0}},  // 100 minutes: the tens of minutes show 0 again
    };
    for (auto& c : cases) {
        running_at(c.before);
        state.position = 3;
        // No time has passed yet, so this step must count nothing.
        EXPECT_FALSE(clock_step());
        advance_ms(1000);
        // Taken before the step, to compare with the base the step may set.
        uint32_t tick = now_ms();
        EXPECT_TRUE(clock_step());
        expect_digits(c.after);
        EXPECT_TRUE(shows_shown_digits(c.after));
        EXPECT_EQ(state.position, 4);
        // When the units run over from 9 to 0, the base moves to that moment and the next ten
        // seconds count from there. Otherwise it stays put.
        if (c.before.sec_units == 9) {
            EXPECT_EQ(state.clock_base, tick);
        }
    }
}

// Five seconds pass with the clock stopped; neither digits nor position may take them up.
TEST_F(PlayClock, StoppedClockDoesNotMove) {
    load_builtin_skin();
    running_at({0, 1, 2, 3});
    state.clock_stopped = 1;
    state.position = 83;
    advance_ms(5000);
    EXPECT_FALSE(clock_step());
    expect_digits({0, 1, 2, 3});
    EXPECT_EQ(state.position, 83);
}

TEST_F(PlayClock, EachSecondMovesTheKnobAndShowsTheLengthOnlyWithALength) {
    load_builtin_skin();
    running_at({0, 0, 4, 9});
    state.track_length = 100;
    state.position = 49;
    advance_ms(1000);
    ASSERT_TRUE(clock_step());
    // 50 of 100 seconds is 50 percent, and the knob moves two pixels for each percent from x 27,
    // which gives 127.
    EXPECT_EQ(state.progress, 50.0f);
    EXPECT_TRUE(shows_sprite(sprite::progress_knob, 127, 172));
    EXPECT_GT(changed_pixels(254, 171, 22, 9), 0);  // 1:40

    load_builtin_skin();
    running_at({0, 0, 0, 1});
    // Without a length there is no percentage to work out: the old progress of 7 must stay, and
    // neither knob nor length may be drawn.
    state.track_length = 0;
    state.progress = 7;
    advance_ms(1000);
    ASSERT_TRUE(clock_step());
    EXPECT_EQ(state.progress, 7.0f);
    EXPECT_TRUE(shows_background(27, 172, 256, 7));
    EXPECT_TRUE(shows_background(250, 170, 30, 10));
}

TEST_F(PlayClock, ProgressBarKnobPositions) {
    load_builtin_skin();
    struct {
        // A little beyond the end, at 101 and 120 percent, the progress is kept but the knob
        // disappears; at 131 it starts over from 0.
        int position, length;
        // Whole percents although the type is float: 1 of 3 seconds gives 33, and so a knob at 27
        // + 66 = 93.
        float progress;
        int knob_x;  // -1: no knob
    } cases[] = {{0, 100, 0, 27},    {50, 100, 50, 127}, {100, 100, 100, 227}, {101, 100, 101, -1},
                 {120, 100, 120, -1}, {131, 100, 0, 27},  {1, 3, 33, 93}};
    for (auto& c : cases) {
        state.position = c.position;
        state.track_length = c.length;
        update_progress_bar();
        EXPECT_EQ(state.progress, c.progress) << c.position;
        if (c.knob_x < 0) {
            EXPECT_TRUE(shows_background(27, 172, 256, 7)) << c.position;
        } else {
            EXPECT_TRUE(shows_sprite(sprite::progress_knob, c.knob_x, 172)) << c.position;
        }
    }
}

TEST_F(PlayClock, PauseAndResumeKeepTheSeconds) {
    open_audio();
    play_fixture("long22k.mp3");
    running_at({0, 0, 0, 0});
    advance_ms(7000);
    // A single step covers all seven seconds, because the units follow the time since the base and
    // not the number of steps.
    ASSERT_TRUE(clock_step());
    toggle_pause();
    EXPECT_TRUE(music_paused());
    EXPECT_TRUE(shows_sprite(sprite::icon_pause, 3, 193));
    // 0 while paused, and 1 again after the resume.
    EXPECT_EQ(state.playing, 0);
    EXPECT_EQ(state.clock_stopped, 1);

    // A minute in pause must not reach the digits, so the resume has to move the base forward.
    advance_ms(60000);
    EXPECT_FALSE(clock_step());
    toggle_pause();
    EXPECT_FALSE(music_paused());
    EXPECT_TRUE(shows_sprite(sprite::icon_play, 3, 193));
    EXPECT_EQ(state.playing, 1);
    // The result is ignored: what matters is that the digits still read 0:07.
    clock_step();
    expect_digits({0, 0, 0, 7});
    EXPECT_TRUE(shows_digits(0, 0, 0, 7));
    advance_ms(1000);
    ASSERT_TRUE(clock_step());
    expect_digits({0, 0, 0, 8});
}

TEST_F(PlayClock, StopHaltsAndRefusesPauseAndBResumesAPause) {
    open_audio();
    play_fixture("long22k.mp3");
    running_at({0, 1, 3, 4});
    state.position = 94;
    // Set as if paused, to show that stopping puts it back to 1.
    state.playing = 0;
    stop_playback();
    EXPECT_FALSE(music_playing());
    EXPECT_TRUE(shows_sprite(sprite::icon_stop, 3, 193));
    EXPECT_TRUE(shows_digits(0, 0, 0, 0));
    EXPECT_EQ(state.clock_stopped, 1);
    EXPECT_EQ(state.stopped, 1);
    EXPECT_EQ(state.playing, 1);
    // Only the clock on the screen goes back to 0:00; the position is left as it was.
    EXPECT_EQ(state.position, 94);
    // After a stop the pause key has no effect: flag and stop icon stay as they are.
    toggle_pause();
    EXPECT_EQ(state.playing, 1);
    EXPECT_TRUE(shows_sprite(sprite::icon_stop, 3, 193));

    // Starts the music again by hand and clears the stop, so that the pause below is accepted.
    ASSERT_EQ(music_play(state.music), 0);
    state.stopped = 0;
    running_at({0, 0, 3, 4});
    toggle_pause();
    advance_ms(9000);
    resume_by_b();
    EXPECT_FALSE(music_paused());
    EXPECT_TRUE(shows_sprite(sprite::icon_play, 3, 193));
    EXPECT_EQ(state.clock_stopped, 0);
    // The units were 4 at the pause, so the base lies 4 seconds back and the 9 seconds of pause
    // are left out.
    EXPECT_EQ(state.clock_base, now_ms() - 4000);
    EXPECT_EQ(state.playing, 1);
}

TEST_F(PlayClock, HoldingRightFiveStepsThenResumesThere) {
    open_audio();
    play_fixture("long22k.mp3");
    state.screen_mode = MODE_OPTIONS;
    state.track_length = 20;
    state.position = 10;
    running_at({0, 0, 1, 0});
    // The key word stays set through the loop, so each pass sees the key held and moves one
    // second.
    state.gpio_word = RAW_RIGHT;
    for (int i = 1; i <= 5; ++i) {
        seek_pass();
        EXPECT_EQ(state.position, 10 + i);
        // Two pixels for each percent: position 11 of 20 is 55 percent, so the knob stands at 27 +
        // 110 = 137.
        EXPECT_TRUE(shows_sprite(sprite::progress_knob, 27 + 2 * (10 + i) * 100 / 20, 172));
    }
    expect_digits({0, 0, 1, 5});
    EXPECT_TRUE(shows_digits(0, 0, 1, 5));
    EXPECT_TRUE(shows_banner("           SEEKING..."));
    // Seeking forward only pauses the music, whereas seeking back halts it.
    EXPECT_TRUE(music_paused());
    EXPECT_EQ(state.stopped, 1);
    EXPECT_EQ(state.clock_stopped, 1);

    // Releasing the key is what makes the next pass resume the music at the new position.
    state.gpio_word = 0;
    advance_ms(2500);
    seek_pass();
    EXPECT_TRUE(shows_banner("        RESUMING... OK"));
    EXPECT_FALSE(music_paused());
    EXPECT_TRUE(music_playing());
    EXPECT_EQ(state.seek_release, 0);
    EXPECT_EQ(state.seek_banner, 0);
    EXPECT_EQ(state.stopped, 0);
    // At 0:15 the units are 5, so the base lies 5 seconds back and the 2.5 seconds before the
    // resume do not count.
    EXPECT_EQ(state.clock_base, now_ms() - 5000);
    advance_ms(1000);
    ASSERT_TRUE(clock_step());
    expect_digits({0, 0, 1, 6});
}

TEST_F(PlayClock, HoldingLeftTwoStepsBackAndPlaysAgainFromThere) {
    open_audio();
    play_fixture("long22k.mp3");
    state.track_length = 20;
    state.position = 21;
    running_at({0, 0, 2, 1});
    state.gpio_word = RAW_LEFT;
    seek_pass();
    seek_pass();
    EXPECT_EQ(state.position, 19);
    EXPECT_TRUE(shows_digits(0, 0, 1, 9));
    EXPECT_FALSE(music_playing());
    // Remembers that the music was halted and not paused, so the release has to play it again and
    // then go to the position.
    EXPECT_EQ(state.rewind_halted, 1);

    state.gpio_word = 0;
    seek_pass();
    EXPECT_TRUE(music_playing());
    EXPECT_EQ(state.rewind_halted, 0);
    EXPECT_TRUE(shows_banner("        RESUMING... OK"));
    EXPECT_EQ(state.position, 19);
}

TEST_F(PlayClock, SeekStepsRespectTheEndsOfTheTrack) {
    open_audio();
    play_fixture("long22k.mp3");
    state.track_length = 20;
    state.position = 2;
    running_at({0, 0, 0, 2});
    state.gpio_word = RAW_LEFT;
    seek_pass();
    // Near the start the step back is refused, yet the seek still begins: the music halts and the
    // banner appears.
    EXPECT_EQ(state.position, 2);
    expect_digits({0, 0, 0, 2});
    EXPECT_FALSE(music_playing());
    EXPECT_EQ(state.seeking, 1);
    EXPECT_TRUE(shows_banner("           SEEKING..."));

    load_builtin_skin();
    state.seek_banner = 0;
    // Without a length the end is unknown, so steps forward are refused and no knob is drawn.
    state.track_length = 0;  // an Ogg file
    state.position = 10;
    running_at({0, 0, 1, 0});
    state.gpio_word = RAW_RIGHT;
    seek_pass();
    seek_pass();
    EXPECT_EQ(state.position, 10);
    expect_digits({0, 0, 1, 0});
    EXPECT_TRUE(shows_background(27, 172, 256, 7));
}

TEST_F(PlayClock, SeekCountsTheDigitsLikeAClock) {
    open_audio();
    play_fixture("long22k.mp3");
    struct {
        uint32_t key;
        // In the last case one second less than 0:00 borrows through all digits: the tens of
        // minutes become -1, shown as 0, and the screen reads 09:59.
        Digits before, after;
    } cases[] = {
        {RAW_RIGHT, {0, 0, 5, 9}, {0, 1, 0, 0}},
        {RAW_RIGHT, {0, 9, 5, 9}, {1, 0, 0, 0}},
        {RAW_RIGHT, {9, 9, 5, 9}, {10, 0, 0, 0}},
        {RAW_LEFT, {0, 1, 0, 0}, {0, 0, 5, 9}},
        {RAW_LEFT, {1, 0, 0, 0}, {0, 9, 5, 9}},
        {RAW_LEFT, {0, 0, 0, 0}, {-1, 9, 5, 9}},  // after a stop the digits read 0:00
    };
    for (auto& c : cases) {
        set_digits(c.before);
        // Position and length stay far from both ends, so only the digits decide the result. They
        // need not agree with the position here.
        state.position = 50;
        state.track_length = 6000;
        state.gpio_word = c.key;
        seek_pass();
        expect_digits(c.after);
        EXPECT_TRUE(shows_shown_digits(c.after));
    }
}

TEST_F(PlayClock, MusicThatCannotBePositionedStillResumes) {
    open_audio();
    // Held so that the short file cannot run out while the test is still seeking.
    hold_audio();  // short.wav lasts 0.2 s
    play_fixture("short.wav");  // wave music has no positioning
    state.track_length = 20;
    state.position = 10;
    running_at({0, 0, 1, 0});
    state.gpio_word = RAW_RIGHT;
    // Steps to 11 first; as the music cannot be moved there, the release has to take position and
    // digits back to 10.
    seek_pass();
    state.gpio_word = 0;
    seek_pass();
    EXPECT_FALSE(music_paused());
    EXPECT_TRUE(shows_text("RESUMING... PLEASE WAIT...", state.font_12, 20, 157, WHITE, 0, 156, 200, 14));
    EXPECT_EQ(state.clock_stopped, 0);
    // The music goes on where it paused, and the clock with it.
    EXPECT_EQ(state.position, 10);
    expect_digits({0, 0, 1, 0});
    EXPECT_TRUE(shows_digits(0, 0, 1, 0));

    state.position = 21;
    running_at({0, 0, 2, 1});
    state.gpio_word = RAW_LEFT;
    seek_pass();
    state.gpio_word = 0;
    // Time between halt and release, to show that the new base is the moment of the restart and
    // not that of the halt.
    advance_ms(700);
    seek_pass();
    EXPECT_TRUE(music_playing());
    // Played again from its start: the clock starts again at 0:00.
    EXPECT_EQ(state.position, 0);
    expect_digits({0, 0, 0, 0});
    EXPECT_TRUE(shows_digits(0, 0, 0, 0));
    EXPECT_EQ(state.clock_base, now_ms());
}

TEST_F(PlayClock, VolumeSteps) {
    load_builtin_skin();
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512), 0);
    music_attach();
    // Steps are ten wide above 10 and one wide below, but down does not undo up: 10 goes up to 20,
    // and 20 goes down to 9. Up stops at 120 yet leaves a higher value alone.
    struct {
        int from;
        bool up;
        int to;
    } cases[] = {{20, false, 9}, {9, true, 10},  {120, true, 120}, {0, false, 0},     {10, true, 20},
                 {10, false, 9}, {30, false, 20}, {110, true, 120}, {11, false, 0},   {0, true, 1},
                 {255, true, 255}, {255, false, 245}};
    for (auto& c : cases) {
        state.volume = c.from;
        c.up ? volume_up() : volume_down();
        EXPECT_EQ(state.volume, c.to) << c.from << (c.up ? " up" : " down");
        // An argument of -1 reads the volume without setting it. The mixer's maximum is 128, so a
        // state of 255 stays 255 while the mixer reports 128.
        EXPECT_EQ(music_volume(-1), c.to < 128 ? c.to : 128);
    }
}

TEST_F(PlayClock, ResumeAtStartPlaysTheRememberedTrackOrStartsIdle) {
    open_audio();
    hold_audio();  // short.wav lasts 0.2 s
    make_dir("sub");
    copy_fixture("short.wav", "sub/a.wav");
    copy_fixture("short.wav", "sub/b.wav");
    copy_fixture("short.wav", "b.wav");

    // Missing: idle, shuffle off.
    state.resume_pending = 1;
    copy_text(state.resume_dir, dir.c_str());
    copy_text(state.resume_track, "gone.wav");
    // Switched on beforehand, so that the failed resume can be seen to turn it off.
    state.shuffle = 1;
    resume_at_start();
    EXPECT_EQ(state.resume_pending, 0);
    EXPECT_EQ(state.clock_stopped, 1);
    EXPECT_EQ(state.shuffle, 0);
    EXPECT_EQ(state.music, nullptr);

    // No remembered directory (its line did not fit): a same-named file here is not it.
    state.resume_pending = 1;
    state.resume_dir[0] = '\0';
    // This file does exist in the working directory, so a resume that fell back to it would load
    // music and fail the check below.
    copy_text(state.resume_track, "b.wav");
    resume_at_start();
    EXPECT_EQ(state.music, nullptr);
    EXPECT_EQ(state.clock_stopped, 1);

    // Present: played from the remembered directory; the cursor stands in the file part, on the
    // resumed track's entry.
    ASSERT_EQ(chdir(path("sub").c_str()), 0);
    state.resume_pending = 1;
    copy_text(state.resume_dir, path("sub").c_str());
    copy_text(state.resume_track, "b.wav");
    set_list({"a.wav", "b.wav"});
    // Placed on the other entry, so that ending on 1 proves the cursor was moved.
    state.file_cursor = 0;
    state.dir_count = 1;
    state.clock_stopped = 0;
    resume_at_start();
    EXPECT_TRUE(music_playing());
    // Compares addresses: the track's path is the remembered buffer itself, not the list entry
    // with the same text.
    EXPECT_EQ(state.track_path, state.resume_track);
    EXPECT_EQ(state.dir_cursor, 1);
    EXPECT_EQ(state.file_cursor, 1);

    // Its end starts the entry after it: the list wraps to entry 0.
    advance_track();
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_EQ(state.track_path, state.music_files.at(0));
}

TEST_F(PlayClock, NothingLoadedMeansNothingToPauseOrSeek) {
    open_audio();
    state.clock_stopped = 1;  // the idle start
    // Two calls, because a pause that was accepted would let the second one start the clock.
    toggle_pause();
    toggle_pause();
    EXPECT_EQ(state.playing, 1);
    EXPECT_EQ(state.clock_stopped, 1);
    state.screen_mode = MODE_OPTIONS;
    state.gpio_word = RAW_RIGHT;
    seek_pass();
    // Letting go of the key normally resumes music and clock; with nothing loaded the clock stays
    // stopped and no release is left pending.
    state.gpio_word = 0;
    seek_pass();
    EXPECT_EQ(state.clock_stopped, 1);
    EXPECT_EQ(state.seek_release, 0);
}
