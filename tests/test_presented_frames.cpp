// What reaches the window: after every pass of the main loop the last frame shown is the screen
// surface as drawn, whatever mode handled the press and whatever it drew.
#include <SDL/SDL.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/startup.h"
#include "device/display.h"
#include "playback/engine/music.h"
#include "tests/harness.h"

namespace {
// The last frame shown, as raw rows of the screen's format; empty before the first, and
// `shown_dark` while the window shows the dark LCD.
std::vector<uint8_t> shown;
bool shown_dark = false;

void record_frame(const SDL_Surface* frame) {
    shown_dark = frame == nullptr;
    if (!frame) return;
    size_t row = static_cast<size_t>(frame->w) * frame->format->BytesPerPixel;
    shown.resize(row * static_cast<size_t>(frame->h));
    for (int y = 0; y < frame->h; ++y)
        memcpy(shown.data() + row * static_cast<size_t>(y), static_cast<const uint8_t*>(frame->pixels) + y * frame->pitch,
               row);
}

const char* button_name(int b) {
    switch (b) {
        case BUTTON_UP: return "UP";
        case BUTTON_LEFT: return "LEFT";
        case BUTTON_DOWN: return "DOWN";
        case BUTTON_RIGHT: return "RIGHT";
        case BUTTON_START: return "START";
        case BUTTON_SELECT: return "SELECT";
        case BUTTON_R: return "R";
        case BUTTON_L: return "L";
        case BUTTON_A: return "A";
        case BUTTON_B: return "B";
        case BUTTON_Y: return "Y";
        case BUTTON_X: return "X";
        case BUTTON_VOL_UP: return "VOL+";
        case BUTTON_VOL_DOWN: return "VOL-";
        default: return "a diagonal";
    }
}

constexpr int EVERY_BUTTON[] = {BUTTON_UP, BUTTON_LEFT, BUTTON_DOWN, BUTTON_RIGHT, BUTTON_START,
                                BUTTON_SELECT, BUTTON_R, BUTTON_L, BUTTON_A, BUTTON_B,
                                BUTTON_Y, BUTTON_X, BUTTON_VOL_UP, BUTTON_VOL_DOWN, 3};

// A screen mode and the presses that lead to it from the browser, a song selected.
struct Mode {
    const char* id;  // for the test's name
    const char* name;
    std::vector<int> way;
    int mode;
};

const Mode MODES[] = {
    {"Browser", "browser", {}, MODE_BROWSER},
    {"Options", "OPTIONS", {BUTTON_SELECT}, MODE_OPTIONS},
    {"PlayerOptions", "PLAYER OPTIONS", {BUTTON_SELECT, BUTTON_A}, MODE_PLAYER_OPTIONS},
    {"SkinBrowser", "SKIN BROWSER", {BUTTON_SELECT, BUTTON_A, BUTTON_X}, MODE_PICKER},
    {"PlaylistBrowser", "PLAYLIST BROWSER", {BUTTON_SELECT, BUTTON_B}, MODE_PICKER},
    {"SearchKeyboard", "search keyboard", {BUTTON_SELECT, BUTTON_Y}, MODE_SEARCH_ENTRY},
    {"NameKeyboard", "playlist name keyboard", {BUTTON_SELECT, BUTTON_B, BUTTON_A}, MODE_PLAYLIST_NAME},
    {"Editor",
     "playlist editor",
     {BUTTON_SELECT, BUTTON_B, BUTTON_A, BUTTON_Y, BUTTON_START},
     MODE_PLAYLIST_EDITOR},
    {"Confirmation", "confirmation", {BUTTON_SELECT, BUTTON_START}, MODE_CONFIRM_DELETE},
    {"Lock", "lock", {BUTTON_SELECT, BUTTON_L, BUTTON_R}, MODE_LOCKED},
};

void PrintTo(const Mode& m, std::ostream* out) { *out << m.name; }
}  // namespace

class PresentedFrames : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        shown.clear();
        shown_dark = false;
        watch_frames(record_frame);
    }
    void TearDown() override {
        watch_frames(nullptr);
        PlayerTest::TearDown();
    }

    // A folder with a subfolder, two songs, a playlist and a skin; the cursor on the first song.
    void start_in_library(bool playing) {
        make_dir("sub");
        copy_fixture("tone_eight_seconds.ogg", "sub/c.ogg");
        copy_fixture("tone_eight_seconds.ogg", "a.ogg");
        copy_fixture("tone_eight_seconds.ogg", "b.ogg");
        write_file("list.m3u", "a.ogg\nb.ogg\n");
        start_program_for_test();
        write_file("look.skin", read_file(builtin_skin_path()));
        start_loop();
        expect_shown("the start");
        state.dir_cursor = state.dir_count;
        state.file_cursor = 0;
        if (playing) {
            tap(BUTTON_B, "B on a song");
            ASSERT_TRUE(music_playing());
        }
    }

    void tap(int button, const std::string& when) {
        press(button);
        pass();
        expect_shown(when);
    }

    // The window shows the screen surface, unless the LCD is dark (nothing may be shown then).
    void expect_shown(const std::string& when) {
        if (state.lcd_is_off == 1) return;
        SDL_Surface* s = state.screen;
        size_t row = static_cast<size_t>(s->w) * s->format->BytesPerPixel;
        ASSERT_FALSE(shown_dark) << when << ": the window is dark over a lit LCD";
        ASSERT_EQ(shown.size(), row * static_cast<size_t>(s->h)) << when << ": nothing shown yet";
        int differing = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < s->h; ++y) {
            const uint8_t* drawn = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
            const uint8_t* seen = shown.data() + row * static_cast<size_t>(y);
            for (int x = 0; x < s->w; ++x) {
                size_t at = static_cast<size_t>(x) * s->format->BytesPerPixel;
                if (memcmp(drawn + at, seen + at, s->format->BytesPerPixel) == 0) continue;
                if (differing++ == 0) {
                    first_x = x;
                    first_y = y;
                }
            }
        }
        EXPECT_EQ(differing, 0) << when << ": the window lags the screen, first at (" << first_x << ", " << first_y
                                << ")";
    }

    void next_case() {
        TearDown();
        SetUp();
    }
};

class PresentedFramesInMode : public PresentedFrames, public ::testing::WithParamInterface<Mode> {};

// Every button in the mode, with nothing playing and with a track playing: the pass that handles
// the press ends with its drawing shown.
TEST_P(PresentedFramesInMode, EveryPressEndsWithItsDrawingShown) {
    const Mode& m = GetParam();
    for (bool playing : {false, true}) {
        for (int button : EVERY_BUTTON) {
            // X in OPTIONS leaves the program.
            if (m.mode == MODE_OPTIONS && button == BUTTON_X) continue;
            std::string when = std::string(playing ? "playing, " : "idle, ") + m.name + ", " + button_name(button);
            SCOPED_TRACE(when);
            start_in_library(playing);
            for (int step : m.way) tap(step, std::string("on the way, ") + button_name(step));
            ASSERT_EQ(state.screen_mode, m.mode);
            tap(button, when);
            pass();
            expect_shown(when + ", a pass later");
            next_case();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, PresentedFramesInMode, ::testing::ValuesIn(MODES),
                         [](const ::testing::TestParamInfo<Mode>& info) { return std::string(info.param.id); });

// Held keys: the hold scroll of the browser, and the seeks of OPTIONS with their release.
TEST_F(PresentedFrames, HeldKeysShowEveryStepAndTheRelease) {
    struct Case {
        const char* name;
        std::vector<int> way;
        uint32_t held;
    } cases[] = {
        {"browser, DOWN", {}, RAW_DOWN},          {"browser, UP", {}, RAW_UP},
        {"OPTIONS, LEFT", {BUTTON_SELECT}, RAW_LEFT}, {"OPTIONS, RIGHT", {BUTTON_SELECT}, RAW_RIGHT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_in_library(true);
        for (int step : c.way) tap(step, button_name(step));
        hold(c.held);
        for (int i = 0; i < 30; ++i) {
            advance_ms(100);
            pass();
            expect_shown(std::string(c.name) + ", held");
        }
        release_all();
        pass();
        expect_shown(std::string(c.name) + ", released");
        next_case();
    }
}

// The clock's second, the end of a track and the next one, in the browser and under a menu.
TEST_F(PresentedFrames, TheClockAndTrackEndsAreShown) {
    for (const std::vector<int>& way : {std::vector<int>{}, std::vector<int>{BUTTON_SELECT}}) {
        start_in_library(true);
        for (int step : way) tap(step, button_name(step));
        for (int i = 0; i < 5; ++i) {
            advance_ms(1000);
            pass();
            expect_shown("a second later");
        }
        if (way.empty()) {
            tap(BUTTON_X, "paused");
            advance_ms(2000);
            pass();
            expect_shown("while paused");
            tap(BUTTON_X, "resumed");
        }
        state.music_finished = 1;
        pass();
        expect_shown("the next track");
        if (way.empty()) tap(BUTTON_A, "stopped");
        next_case();
    }
}

// Drawing while the LCD is dark is shown as soon as it is lit again: by a glance and by the
// unlock.
TEST_F(PresentedFrames, DrawingInTheDarkIsShownOnceLit) {
    for (bool glance : {true, false}) {
        SCOPED_TRACE(glance ? "glance" : "unlock");
        start_in_library(true);
        for (int step : {BUTTON_SELECT, BUTTON_L, BUTTON_R}) tap(step, button_name(step));
        for (int i = 0; i < 60 && state.lcd_is_off == 0; ++i) {
            advance_ms(1000);
            pass();
            expect_shown("counting down");
        }
        ASSERT_EQ(state.lcd_is_off, 1);
        EXPECT_TRUE(shown_dark);
        press(BUTTON_VOL_DOWN);
        pass();
        advance_ms(1000);
        pass();
        if (glance) {
            tap(BUTTON_START, "a glance");
        } else {
            for (int step : {BUTTON_L, BUTTON_R, BUTTON_SELECT}) tap(step, button_name(step));
            EXPECT_EQ(state.screen_mode, MODE_BROWSER);
        }
        ASSERT_EQ(state.lcd_is_off, 0);
        pass();
        expect_shown("lit again, a pass later");
        next_case();
    }
}
