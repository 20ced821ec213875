/*
 * Checks how the player locks its buttons, darkens the LCD by countdown or idle timer, glances,
 * skips tracks and unlocks. Most tests queue button presses, run the loop with pass(), and then
 * compare the shared state, the LCD switch and drawn pixels with what is expected. The fixture
 * helpers build on each other: tracks and loop first, then playback, then the lock from the menu,
 * then second changes that move the countdown. Playback has to start before the lock, because the
 * countdown stands still while nothing plays. Two tests near the end call the idle and press rules
 * directly, so exact counts can be checked.
 */
#include <SDL/SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/lockup.h"
#include "device/clock.h"
#include "device/display.h"
#include "device/registers.h"
#include "playback/engine/music.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"

class Lockup : public PlayerTest {
protected:
    // Lights the LCD before the base class tears down, and only if a screen exists.
    void TearDown() override {
        // The register window outlives the test: leave the LCD lit for the next one.
        if (state.screen) switch_lcd_on();
        PlayerTest::TearDown();
    }

    // Three 8-second tracks in the working directory, the loop started, the cursor on the
    // first track.
    void start_with_tracks() {
        for (const char* name : {"a.ogg", "b.ogg", "c.ogg"}) copy_fixture("tone_eight_seconds.ogg", name);
        start_loop();
        switch_lcd_on();
        press(BUTTON_DOWN);
        pass();
        ASSERT_TRUE(cursor_in_files());
    }

    void play_selected_track() {
        press(BUTTON_B);
        pass();
        ASSERT_EQ(state.clock_stopped, 0);
        ASSERT_TRUE(music_playing());
    }

    // SELECT opens the options, and there L followed by R locks. R without L leaves the options
    // open.
    void lock_from_menu() {
        press(BUTTON_SELECT);
        pass();
        press(BUTTON_L);
        press(BUTTON_R);
        pass();
        ASSERT_EQ(state.screen_mode, MODE_LOCKED);
    }

    // Moves the clock first and then runs one pass, so the loop sees the second change and a
    // caller can check the state after each count.
    void next_second() {
        advance_ms(1000);
        pass();
    }

    // Locked while a track plays, then the eight second changes of the countdown.
    void lock_and_darken() {
        play_selected_track();
        lock_from_menu();
        for (int i = 0; i < 8; ++i) next_second();
        ASSERT_EQ(state.lcd_off, 1);
    }

    // The warning with `seconds` left, as it must look.
    static bool shows_warning(int seconds) {
        // Draws the expected warning afresh and compares the whole band, so leftovers of an
        // earlier number would fail too. The gap in the first string leaves room for the number,
        // which is drawn separately at x 204 in the text colour.
        return region_matches(0, 104, 320, 60, [seconds] {
            reopen_font(14);
            draw_expected({"LCD WILL DISABLE IN    SECONDS", 50, 105, 0, RED});
            draw_expected({std::to_string(seconds).c_str(), 204, 105, 0, text_colour_rgb()});
            draw_expected({"Start allows you to glance the screen", 32, 125, 0, RED});
            draw_expected({"at any time for 2 seconds.", 72, 140, 0, RED});
        });
    }

    static bool window_is_black() {
        // Reads the SDL window surface, not state.screen: the window is what goes black when the
        // LCD is off. Pixels are read as 32-bit values, and one nonzero value is enough to fail.
        SDL_Surface* w = SDL_GetVideoSurface();
        for (int y = 0; y < w->h; ++y)
            for (int x = 0; x < w->w; ++x)
                if (reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(w->pixels) + y * w->pitch)[x] != 0)
                    return false;
        return true;
    }

    // Compares row by row because the two surfaces may have different pitches. Only the SCREEN_W *
    // 4 bytes of pixels count, not any padding after them.
    static bool window_shows_screen() {
        SDL_Surface* w = SDL_GetVideoSurface();
        for (int y = 0; y < SCREEN_H; ++y)
            if (memcmp(static_cast<const Uint8*>(w->pixels) + y * w->pitch,
                       static_cast<const Uint8*>(state.screen->pixels) + y * state.screen->pitch, SCREEN_W * 4) != 0)
                return false;
        return true;
    }

    // Locks from the menu while a track plays: the warning counts 6 down to 1, nothing is shown
    // at the seventh second change, and the LCD goes dark at the eighth.
    void expect_countdown_after_menu_lock(int setup) {
        start_with_tracks();
        state.screen_setup = setup;
        play_selected_track();
        lock_from_menu();
        EXPECT_EQ(state.user_locked, 1);
        EXPECT_EQ(state.lcd_countdown, 1);
        expect_banners();
        // The lock leaves the count at 1. The first second change makes it 2 and shows 8 - 2 = 6
        // seconds left; the sixth makes it 7 and shows 1.
        for (int left = 6; left >= 1; --left) {
            next_second();
            EXPECT_EQ(state.lcd_countdown, 8 - left);
            EXPECT_TRUE(shows_warning(left)) << left;
            EXPECT_TRUE(lcd_enabled());
        }
        next_second();
        EXPECT_EQ(state.lcd_countdown, 8);
        EXPECT_TRUE(shows_warning(1)) << "nothing is drawn at count 8";
        EXPECT_TRUE(lcd_enabled());
        // The eighth second change darkens the LCD and puts the count back to 0, while the music
        // plays on.
        next_second();
        expect_dark();
        EXPECT_EQ(state.lcd_countdown, 0);
        EXPECT_TRUE(music_playing());
    }

    // The lock banners, with nothing of the header drawn over the top one.
    void expect_banners() {
        EXPECT_GT(count_colour(0, 0, 210, 16, RED), 0) << "skip banner in the top bar";
        // The top bar must hold red ink but none in the text colour, which would mean the header
        // had been drawn over the banner.
        EXPECT_EQ(count_colour(0, 0, 210, 16, text_colour_rgb()), 0) << "header text over the skip banner";
        EXPECT_GT(count_colour(0, 212, 320, 28, RED), 0) << "lock banner at the bottom";
    }

    // Also demands locked mode, so the test that goes dark in the browser makes its own checks
    // instead.
    void expect_dark() {
        EXPECT_EQ(state.lcd_is_off, 1);
        EXPECT_FALSE(lcd_enabled());
        EXPECT_TRUE(window_is_black());
        EXPECT_EQ(state.screen_mode, MODE_LOCKED);
    }
};

TEST_F(Lockup, MenuLockWhilePlayingCountsDownThenDarkensEvenWithAlwaysOn) { expect_countdown_after_menu_lock(0); }

TEST_F(Lockup, MenuLockDarkensWithAlwaysOnPlusLockup) { expect_countdown_after_menu_lock(3); }

TEST_F(Lockup, MenuLockWithNothingPlayingShowsNoWarningAndKeepsTheLcdOn) {
    start_with_tracks();
    ASSERT_EQ(state.clock_stopped, 1);
    lock_from_menu();
    // Taken after the lock, so the lock's own drawing is not counted as a change. Twelve second
    // changes are more than the eight that darken the LCD during playback.
    const std::vector<uint32_t> before = grab_region(0, 104, 320, 60);
    for (int i = 0; i < 12; ++i) next_second();
    EXPECT_EQ(state.lcd_countdown, 1);
    EXPECT_TRUE(lcd_enabled());
    EXPECT_EQ(state.lcd_is_off, 0);
    EXPECT_TRUE(grab_region(0, 104, 320, 60) == before);
}

TEST_F(Lockup, RightWithoutLeftInOptionsDoesNotLock) {
    start_with_tracks();
    press(BUTTON_SELECT);
    press(BUTTON_R);
    pass();
    EXPECT_EQ(state.screen_mode, MODE_OPTIONS);
    EXPECT_EQ(state.user_locked, 0);
}

// Whichever timer darkened the locked LCD, the countdown or the AUTO OFF idle timer after it.
TEST_F(Lockup, StartWhileDarkGlancesForTwoSeconds) {
    for (int setup : {0, 1}) {
        SCOPED_TRACE(setup);
        start_with_tracks();
        state.screen_setup = setup;
        lock_and_darken();
        if (setup == 1) {
            // The idle timer runs out while the countdown has already darkened the LCD, so lcd_off
            // and idle_lcd_off are both set when START is pressed.
            pass(idle_pass_limit());
            ASSERT_EQ(state.idle_lcd_off, 1);
        }
        press(BUTTON_B);  // any other button leaves the LCD dark
        pass();
        expect_dark();

        press(BUTTON_START);
        pass();
        EXPECT_TRUE(lcd_enabled());
        EXPECT_EQ(state.lcd_off, 0);
        // The glance re-enters the countdown at 5. The next changes give 6 with 2 seconds left, 7
        // with 1 left, then 8 with the LCD still lit, and the fourth darkens it.
        EXPECT_EQ(state.lcd_countdown, 5);
        next_second();
        EXPECT_TRUE(shows_warning(2));
        next_second();
        EXPECT_TRUE(shows_warning(1));
        next_second();
        EXPECT_TRUE(lcd_enabled());
        next_second();
        expect_dark();
        // Rebuilds the fixture by hand so the next setup starts fresh. The last SetUp is matched
        // by the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(Lockup, ThreePressesWithinOneSecondSkip) {
    start_with_tracks();
    // Moves on to the second track, so that a skip back has a track to go to.
    press(BUTTON_DOWN);
    pass();
    play_selected_track();
    ASSERT_STREQ(state.track_path, "b.ogg");
    lock_from_menu();

    press(BUTTON_L);
    press(BUTTON_L);
    press(BUTTON_L);
    pass();
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_STREQ(state.track_path, "a.ogg");

    press(BUTTON_R);
    press(BUTTON_R);
    press(BUTTON_R);
    pass();
    EXPECT_EQ(state.file_cursor, 1);
    EXPECT_STREQ(state.track_path, "b.ogg");
    EXPECT_EQ(state.screen_mode, MODE_LOCKED);

    // Two presses, a second change, one more: no skip.
    press(BUTTON_L);
    press(BUTTON_L);
    pass();
    // The second change falls between the second and third press, so the three do not make up one
    // skip.
    next_second();
    press(BUTTON_L);
    pass();
    EXPECT_EQ(state.file_cursor, 1);
    EXPECT_STREQ(state.track_path, "b.ogg");
}

TEST_F(Lockup, SkipPressesNeedTheCursorInTheFilePart) {
    start_with_tracks();
    play_selected_track();
    lock_from_menu();
    // Moves the cursor out of the file part directly in the state. The presses must then neither
    // change the track nor stay counted.
    state.dir_cursor = 0;  // on "..(Up)"
    for (int i = 0; i < 3; ++i) press(BUTTON_R);
    pass();
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_STREQ(state.track_path, "a.ogg");
    EXPECT_EQ(state.skip_presses, 0);
}

TEST_F(Lockup, UnlockWhileDarkLightsTheLcdAndClearsTheBanner) {
    start_with_tracks();
    lock_and_darken();
    press(BUTTON_L);
    press(BUTTON_R);
    press(BUTTON_SELECT);
    pass();
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_EQ(state.user_locked, 0);
    EXPECT_EQ(state.unlock_step, 0);
    EXPECT_EQ(state.lcd_off, 0);
    EXPECT_EQ(state.lcd_is_off, 0);
    EXPECT_TRUE(lcd_enabled());
    // The window was black while the LCD was off, so unlocking has to bring the screen's pixels
    // back to it.
    EXPECT_TRUE(window_shows_screen());
    EXPECT_EQ(count_colour(0, 0, 210, 16, RED), 0);
    EXPECT_EQ(count_colour(0, 212, 320, 28, RED), 0);
    EXPECT_GT(count_colour(46, 0, 160, 8, text_colour_rgb()), 0) << "the path line is shown again";
}

TEST_F(Lockup, UnlockDuringTheCountdownStopsIt) {
    start_with_tracks();
    play_selected_track();
    lock_from_menu();
    next_second();
    next_second();
    press(BUTTON_L);
    press(BUTTON_R);
    press(BUTTON_SELECT);
    pass();
    ASSERT_EQ(state.screen_mode, MODE_BROWSER);
    // Two changes came before the unlock; eight more would take a countdown that was still running
    // past its dark point.
    for (int i = 0; i < 8; ++i) next_second();
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);
    EXPECT_TRUE(lcd_enabled());
}

TEST_F(Lockup, UnlockStepsLapseAfterTwoSecondsOnlyWhilePlaying) {
    start_with_tracks();
    lock_from_menu();  // nothing plays: the steps stay counted
    press(BUTTON_L);
    press(BUTTON_R);
    pass();
    for (int i = 0; i < 5; ++i) next_second();
    press(BUTTON_SELECT);
    pass();
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);

    play_selected_track();
    lock_from_menu();
    press(BUTTON_L);
    press(BUTTON_R);
    pass();
    next_second();
    next_second();
    // A lapse leaves the step at 1, not at 0 as after an unlock, and SELECT alone then does not
    // unlock.
    EXPECT_EQ(state.unlock_step, 1);
    press(BUTTON_SELECT);
    pass();
    EXPECT_EQ(state.screen_mode, MODE_LOCKED);
}

TEST_F(Lockup, AutoOffDarkensAfterIdlingAndTheWakingPressDoesNothingElse) {
    start_with_tracks();
    state.screen_setup = 1;
    // One pass short of the limit the LCD is still lit; the next pass darkens it.
    pass(idle_pass_limit() - 1);
    EXPECT_TRUE(lcd_enabled());
    pass();
    EXPECT_FALSE(lcd_enabled());
    EXPECT_EQ(state.idle_lcd_off, 1);
    EXPECT_TRUE(window_is_black());
    EXPECT_EQ(state.screen_mode, MODE_BROWSER);

    press(BUTTON_B);
    pass();
    EXPECT_TRUE(lcd_enabled());
    EXPECT_EQ(state.idle_lcd_off, 0);
    EXPECT_FALSE(music_playing()) << "the waking press started a track";
    // Had the press started the track under the cursor, this would read "a.ogg".
    EXPECT_STREQ(state.track_path, "x");

    press(BUTTON_B);
    pass();
    EXPECT_TRUE(music_playing());
}

// A desktop loop that slept stands for many passes at once: the idle period keeps its length,
// its action comes once, and a pass that came early counts for nothing.
TEST_F(Lockup, IdlePassesCountInStepsAndTheLimitActsOnce) {
    start_with_tracks();
    state.screen_setup = 1;
    const int limit = idle_pass_limit();
    run_idle_timers(limit - 10);
    run_idle_timers(0);
    EXPECT_EQ(state.idle_count, limit - 10);
    EXPECT_TRUE(lcd_enabled());
    run_idle_timers(30);  // past the limit in one step
    // limit - 10 plus 30 would be limit + 20, but the count stops at the limit, where the action
    // happens.
    EXPECT_EQ(state.idle_count, limit);
    EXPECT_FALSE(lcd_enabled());
    EXPECT_EQ(state.idle_lcd_off, 1);
    // Cleared by hand so that a second idle action would show. The count then rests at limit + 1,
    // however many passes follow.
    state.idle_lcd_off = 0;
    run_idle_timers(30);
    EXPECT_EQ(state.idle_count, limit + 1);
    EXPECT_EQ(state.idle_lcd_off, 0) << "the idle action came twice";
    run_idle_timers(30);
    EXPECT_EQ(state.idle_count, limit + 1);
}

TEST_F(Lockup, AutoOffLockupLocksAfterIdling) {
    start_with_tracks();
    state.screen_setup = 2;
    pass(idle_pass_limit());
    EXPECT_EQ(state.screen_mode, MODE_LOCKED);
    EXPECT_EQ(state.lcd_countdown, 1);
    // user_locked stays 0 here, which tells an idle lock from one made in the menu.
    EXPECT_EQ(state.user_locked, 0);
    EXPECT_TRUE(lcd_enabled());
    expect_banners();
}

TEST_F(Lockup, PressRulesWakeGlanceAndIdleReset) {
    load_builtin_skin();
    const int limit = idle_pass_limit();
    struct Case {
        const char* name;
        int setup;
        int idle_count;
        // lcd_off is the countdown's mark and idle_lcd_off the idle timer's; dark_before sets the
        // LCD itself, apart from both.
        int lcd_off, idle_lcd_off, user_locked, mode, button;
        bool dark_before;
        // Expected:
        bool handled, lit;
        int countdown, idle_after;
    };
    // Setups are 0 always on, 1 auto off, 2 auto off with lockup, 3 always on with lockup. The
    // handled column is false only where waking uses up the press. A glance needs START, a dark
    // LCD and user_locked, and sets the countdown to 5. Setup 1 resets the idle count in each of
    // its rows, setup 2 only while lit (50 becomes 0, but stays 50 when dark), and setups 0 and 3
    // leave it alone.
    const Case cases[] = {
        {"auto off wakes and drops the press", 1, limit + 1, 0, 1, 0, MODE_BROWSER, BUTTON_B, true, false, true, 0, 0},
        {"auto off while user-locked stays dark", 1, limit + 1, 0, 1, 1, MODE_LOCKED, BUTTON_B, true, true, false, 0,
         0},
        {"auto off past the limit, countdown dark, START glances", 1, limit + 1, 1, 0, 1, MODE_LOCKED, BUTTON_START,
         true, true, true, 5, 0},
        {"always on, dark, START glances", 0, 7, 1, 0, 1, MODE_LOCKED, BUTTON_START, true, true, true, 5, 7},
        {"dark, another button stays dark", 0, 7, 1, 0, 1, MODE_LOCKED, BUTTON_B, true, true, false, 0, 7},
        {"locked, dark by idling, START glances", 1, limit + 1, 0, 1, 1, MODE_LOCKED, BUTTON_START, true, true, true,
         5, 0},
        {"dark outside lockup, START does not glance", 0, 7, 1, 0, 0, MODE_BROWSER, BUTTON_START, true, true, false,
         0, 7},
        {"auto off resets the idle count", 1, 50, 0, 0, 0, MODE_BROWSER, BUTTON_UP, false, true, true, 0, 0},
        {"auto off+lockup resets it while lit", 2, 50, 0, 0, 0, MODE_BROWSER, BUTTON_UP, false, true, true, 0, 0},
        {"auto off+lockup keeps it while dark", 2, 50, 1, 0, 1, MODE_LOCKED, BUTTON_UP, true, true, false, 0, 50},
        {"always on+lockup never resets it", 3, 50, 0, 0, 0, MODE_BROWSER, BUTTON_UP, false, true, true, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dark_before)
            switch_lcd_off();
        else
            switch_lcd_on();
        state.screen_setup = c.setup;
        state.idle_count = c.idle_count;
        state.lcd_off = c.lcd_off;
        state.idle_lcd_off = c.idle_lcd_off;
        state.user_locked = c.user_locked;
        state.screen_mode = c.mode;
        // Zeroed for each row, since the rows share one state: a 5 left by an earlier glance would
        // otherwise carry over.
        state.lcd_countdown = 0;
        EXPECT_EQ(apply_press_rules(c.button), c.handled);
        EXPECT_EQ(lcd_enabled(), c.lit);
        EXPECT_EQ(state.lcd_countdown, c.countdown);
        EXPECT_EQ(state.idle_count, c.idle_after);
    }
}
