// The desktop's stand-ins for the console's buttons and LCD: the keyboard and a scaled window.
#include <SDL/SDL.h>

#include <chrono>
#include <thread>

#include "device/buttons.h"
#include "device/clock.h"
#include "device/display.h"
#include "device/pace_desktop.h"
#include "playback/sequence.h"
#include "tests/harness.h"

// Each row goes through two separate tables, key to button number and button number to raw bit.
// The number is not the bit's index: SDLK_r must give button 10, whose raw bit is 1 << 11, so
// shifting by the button number would swap the crossed pairs.
TEST(DesktopKeys, KeyboardGivesButtonNumbersAndRawBits) {
    struct Case {
        int key, button;
        uint32_t raw;
    } cases[] = {
        {SDLK_UP, BUTTON_UP, RAW_UP},          {SDLK_DOWN, BUTTON_DOWN, RAW_DOWN},
        {SDLK_LEFT, BUTTON_LEFT, RAW_LEFT},    {SDLK_RIGHT, BUTTON_RIGHT, RAW_RIGHT},
        {SDLK_a, 12, 1u << 12},                {SDLK_b, 13, 1u << 13},
        {SDLK_y, 14, 1u << 15},                {SDLK_x, 15, 1u << 14},  // X and Y cross
        {SDLK_r, 10, 1u << 11},                {SDLK_l, 11, 1u << 10},  // so do L and R
        {SDLK_RETURN, BUTTON_START, RAW_START}, {SDLK_KP_ENTER, BUTTON_START, RAW_START},
        {SDLK_TAB, BUTTON_SELECT, RAW_SELECT}, {SDLK_PLUS, 16, 1u << 16},
        {SDLK_EQUALS, 16, 1u << 16},           {SDLK_KP_PLUS, 16, 1u << 16},
        {SDLK_MINUS, 17, 1u << 17},            {SDLK_KP_MINUS, 17, 1u << 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button_for_key(c.key), c.button) << c.key;
        EXPECT_EQ(raw_bit_for_button(c.button), c.raw) << c.key;
    }
    for (int key : {SDLK_ESCAPE, SDLK_SPACE, SDLK_q, SDLK_F1}) EXPECT_EQ(button_for_key(key), -1) << key;
}

// One key event feeds two readers: poll_input reports the press once, while read_button_word goes
// on reporting the key as held from what the poll noted.
TEST_F(PlayerTest, KeyPressIsOnePressAndADirectionReadsHeldAfterTheDelay) {
    start_program_for_test();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_DOWN;
    SDL_PushEvent(&e);
    InputEvent in = poll_input();
    EXPECT_EQ(in.kind, InputKind::PRESS);
    EXPECT_EQ(in.button, BUTTON_DOWN);
    EXPECT_EQ(poll_input().kind, InputKind::NONE);
    uint32_t word = 0xFFFF;
    ASSERT_TRUE(read_button_word(&word));
    EXPECT_EQ(word & RAW_DOWN, 0u);  // a tap is not a hold
    // No new key event comes here: passing time alone turns the press into a hold.
    advance_ms(HOLD_DELAY_MS);
    ASSERT_TRUE(read_button_word(&word));
    EXPECT_EQ(word & RAW_DOWN, RAW_DOWN);
    // The event still carries SDLK_DOWN from the press, so this releases the same key. The poll
    // below yields no input but has to run before the held word is read, since it takes the
    // release off the queue.
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    EXPECT_EQ(poll_input().kind, InputKind::NONE);
    ASSERT_TRUE(read_button_word(&word));
    EXPECT_EQ(word, 0u);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(poll_input().kind, InputKind::QUIT);
}

// A null setting leaves the choice to the desktop's size, and an unknown size of 0x0 still gives
// 1. A setting of "5" holds even on 640x480, but "9" and "x" are ignored and 1920x1080 falls back
// to its own 3.
TEST(DesktopWindow, ScaleFitsTheDesktopOrFollowsTheSetting) {
    struct Case {
        int w, h;
        const char* env;
        int scale;
    } cases[] = {{1920, 1080, nullptr, 3}, {1280, 800, nullptr, 2}, {640, 480, nullptr, 1},
                 {3840, 2160, nullptr, 4}, {0, 0, nullptr, 1},       {640, 480, "5", 5},
                 {1920, 1080, "1", 1},     {1920, 1080, "9", 3},     {1920, 1080, "x", 3}};
    for (const Case& c : cases) EXPECT_EQ(choose_scale(c.w, c.h, c.env), c.scale) << c.w << "x" << c.h;
}

TEST(DesktopPace, SleepsUntilTheNextThingDue) {
    struct Case {
        const char* what;
        // In order: the tick now, the tick at which the pace's slot ends, busy, clock stopped, the
        // clock's base tick and the seconds it has counted. With base 1000 and 4 seconds counted
        // the next second falls at 6000, so at 5600 the wait is 400. Across the wrap, 0xFFFFFF00
        // to 5 is 261 ms, leaving 739, which the longest wait cuts short.
        PaceView view;
        uint32_t wait;
    } cases[] = {
        {"busy: the rest of the pace's slot", {1000, 1020, true, false, 0, 0}, 20},
        {"busy, the slot already gone", {1000, 990, true, false, 0, 0}, 0},
        {"busy even when the clock is stopped", {1000, 1033, true, true, 0, 0}, 33},
        {"playing: to the clock's next second", {5600, 5633, false, false, 1000, 4}, 400},
        {"playing: no longer than the longest wait", {5300, 5333, false, false, 1000, 4}, LONGEST_WAIT_MS},
        {"playing: a second already due", {6001, 6034, false, false, 1000, 4}, 0},
        {"playing: a clock started just now", {1000, 1033, false, false, 1000, 0}, LONGEST_WAIT_MS},
        {"playing across the tick counter's wrap", {5, 38, false, false, 0xFFFFFF00u, 0}, LONGEST_WAIT_MS},
        {"stopped: the longest wait", {1000, 1033, false, true, 0, 0}, LONGEST_WAIT_MS},
    };
    for (const Case& c : cases) EXPECT_EQ(desktop_wait_ms(c.view), c.wait) << c.what;
}

TEST(DesktopPace, SleepsCountAsThePassesOfThePaceTheyStandFor) {
    // Carries the time too short for a pass from one call to the next, so the pieces, 10000 ms in
    // sum, must give as many passes as one division of the whole.
    uint32_t carry = 0;
    int passes = 0;
    // Ten seconds slept in uneven pieces, some shorter than a pass.
    for (uint32_t ms : {5u, 995u, 1000u, 20u, 20u, 960u, 3000u, 1u, 1999u, 2000u}) passes += passes_in(ms, &carry);
    EXPECT_EQ(passes, 10000 / (1000 / DESKTOP_PASSES_PER_SECOND));
    EXPECT_EQ(passes_in(10, &carry), 0) << "a pass that came early stands for none";
}

// The loop sleeps while nothing is due, and the audio thread's word that a track ended wakes it
// at once: the next track must not wait for the clock's next second.
TEST_F(PlayerTest, TheIdleLoopSleepsUntilTheClockOrTheEndOfATrack) {
    start_program_for_test();
    // The loop really sleeps here and is timed by steady_clock, so the test's own clock would not
    // do.
    use_real_clock();
    state.clock_stopped = 0;
    state.sec_units = 0;
    state.clock_base = now_ms() - 900;  // the clock's next second in 100 ms
    pace_loop();                         // the first pass only starts the pace
    // Set again so that the second is 100 ms ahead whatever time the first pass took.
    state.clock_base = now_ms() - 900;
    auto start = std::chrono::steady_clock::now();
    pace_loop();
    auto slept = std::chrono::steady_clock::now() - start;
    // Slightly under 100 ms, as now_ms counts whole milliseconds and some time passes before the
    // measurement starts.
    EXPECT_GE(slept, std::chrono::milliseconds(95));
    EXPECT_GE(passes_elapsed(), 2);

    // With the clock stopped no second falls due, so only the hook can end the sleep before
    // LONGEST_WAIT_MS.
    state.clock_stopped = 1;
    std::thread audio([] {
        // The delay gives the main thread time to fall asleep before the hook is called.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        end_of_music_hook();
    });
    start = std::chrono::steady_clock::now();
    pace_loop();
    slept = std::chrono::steady_clock::now() - start;
    audio.join();
    // The loop wakes on the flag but leaves it set, which the last pass below relies on.
    EXPECT_EQ(state.music_finished, 1);
    EXPECT_LT(slept, std::chrono::milliseconds(LONGEST_WAIT_MS)) << "the end of the track did not wake the loop";
    pace_loop();  // an end waiting to be taken keeps the pace: no long sleep
    EXPECT_EQ(passes_elapsed(), 1);
}
