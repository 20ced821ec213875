// Playing, paused and nothing playing, as every path through the main loop leaves them.
#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "playback/engine/music.h"
#include "playback/play_clock.h"
#include "tests/playback_fixture.h"

namespace {
bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

// Line `n` (from 1) of a text.
std::string line_of(const std::string& text, int n) {
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
    }
    return line;
}
}  // namespace

class PlayingState : public PlaybackTest {
protected:
    void tap(int button) {
        press(button);
        pass();
    }

    // The loop started over tracks copied from `fixture`, the cursor on the first of them.
    void start_with(std::initializer_list<const char*> names, const char* fixture = "tone_eight_seconds.ogg") {
        for (const char* n : names) copy_fixture(fixture, n);
        start_loop();
        state.dir_cursor = state.dir_count;
        state.file_cursor = 0;
    }

    // A clean player and working directory for the next case of a table.
    void next_case() {
        TearDown();
        SetUp();
    }

    void play_for_three_seconds() {
        tap(BUTTON_B);
        ASSERT_TRUE(music_playing());
        advance_ms(3000);
        pass();
        ASSERT_EQ(state.sec_units, 3);
    }

    void ask_and_delete_selected() {
        tap(BUTTON_SELECT);
        tap(BUTTON_START);
        tap(BUTTON_Y);
        ASSERT_EQ(state.screen_mode, MODE_BROWSER);
    }

    // Holds a seek key in the OPTIONS menu for a few passes, then lets go.
    void seek_with(uint32_t key) {
        tap(BUTTON_SELECT);
        hold(key);
        pass(3);
        release_all();
        pass();
        tap(BUTTON_SELECT);
    }

    // Runs passes in real time (the dummy audio driver plays in real time) until `done` or the
    // cap, noting every track started on the way.
    std::vector<std::string> run_until(const std::function<bool()>& done, uint32_t cap_ms = 5000) {
        std::vector<std::string> started{state.track_path};
        for (uint32_t waited = 0; !done() && waited < cap_ms; waited += 5) {
            SDL_Delay(5);
            const char* before = state.track_path;
            pass();
            if (state.track_path != before) started.push_back(state.track_path);
        }
        return started;
    }

    // Playing: the play icon over music that plays, a running clock, and X pauses it.
    void expect_playing() {
        EXPECT_EQ(state.playing, 1);
        EXPECT_EQ(state.stopped, 0);
        EXPECT_EQ(state.clock_stopped, 0);
        EXPECT_TRUE(shows_sprite(sprite::icon_play, 3, 193));
        EXPECT_TRUE(music_playing());
        EXPECT_FALSE(music_paused());
        tap(BUTTON_X);
        EXPECT_EQ(state.playing, 0) << "X resumed instead of pausing";
        EXPECT_TRUE(music_paused());
        EXPECT_TRUE(shows_sprite(sprite::icon_pause, 3, 193));
    }

    // Nothing plays: the stop icon and a still 0:00, and neither X nor a seek brings sound back.
    void expect_nothing_plays() {
        EXPECT_TRUE(shows_sprite(sprite::icon_stop, 3, 193));
        EXPECT_EQ(state.clock_stopped, 1);
        tap(BUTTON_X);
        tap(BUTTON_X);
        seek_with(RAW_LEFT);
        seek_with(RAW_RIGHT);
        advance_ms(3000);
        pass();
        advance_ms(1000);
        pass();
        EXPECT_EQ(state.clock_stopped, 1);
        EXPECT_EQ(state.sec_units, 0);
        EXPECT_TRUE(shows_digits(0, 0, 0, 0));
        EXPECT_TRUE(shows_sprite(sprite::icon_stop, 3, 193));
        EXPECT_FALSE(music_playing());
    }
};

// Every track start and every seek resume, made while paused, leaves the player playing.
TEST_F(PlayingState, EveryStartAndSeekResumeFromAPauseLeavesThePlayerPlaying) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* now_playing;
    };
    const Case cases[] = {
        {"R", [this] { tap(BUTTON_R); }, "b.ogg"},
        {"L", [this] { tap(BUTTON_L); }, "c.ogg"},
        {"three L while locked",
         [this] {
             tap(BUTTON_SELECT);
             tap(BUTTON_L);
             tap(BUTTON_R);
             ASSERT_EQ(state.screen_mode, MODE_LOCKED);
             for (int i = 0; i < 3; ++i) tap(BUTTON_L);
             tap(BUTTON_R);
             tap(BUTTON_SELECT);
             ASSERT_EQ(state.screen_mode, MODE_BROWSER);
         },
         "c.ogg"},
        {"deleting the playing track", [this] { ask_and_delete_selected(); }, "b.ogg"},
        {"a seek resume", [this] { seek_with(RAW_RIGHT); }, "a.ogg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_with({"a.ogg", "b.ogg", "c.ogg"});
        play_for_three_seconds();
        tap(BUTTON_X);
        ASSERT_EQ(state.playing, 0);
        c.act();
        EXPECT_STREQ(state.track_path, c.now_playing);
        expect_playing();
        next_case();
    }
}

// A seek key still held when OPTIONS gives way to another mode can seek no more: the seek ends
// there, and the music plays on from where it had got to.
TEST_F(PlayingState, LeavingOptionsWithASeekKeyHeldEndsTheSeek) {
    struct Case {
        const char* name;
        int button;
        int mode;
    } cases[] = {
        {"SELECT closes the menu", BUTTON_SELECT, MODE_BROWSER},
        {"A opens PLAYER OPTIONS", BUTTON_A, MODE_PLAYER_OPTIONS},
        {"B opens the playlist browser", BUTTON_B, MODE_PICKER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_with({"a.ogg", "b.ogg"});
        play_for_three_seconds();
        tap(BUTTON_SELECT);
        const int from = state.position;
        hold(RAW_RIGHT);
        pass(2);
        ASSERT_EQ(state.position, from + 2);
        ASSERT_TRUE(music_paused());
        tap(c.button);  // the menu still seeks in the pass that reads the button
        ASSERT_EQ(state.screen_mode, c.mode);
        const int reached = state.position;
        ASSERT_EQ(reached, from + 3);
        release_all();
        pass();
        EXPECT_EQ(state.seek_release, 0);
        EXPECT_EQ(state.position, reached);
        EXPECT_EQ(state.playing, 1);
        EXPECT_EQ(state.clock_stopped, 0);
        EXPECT_TRUE(music_playing());
        EXPECT_FALSE(music_paused());
        EXPECT_TRUE(shows_sprite(sprite::icon_play, 3, 193));
        advance_ms(1000);
        pass();
        EXPECT_EQ(state.position, reached + 1) << "the clock runs on from the seek";
        next_case();
    }
}

TEST_F(PlayingState, EveryWayToSilenceEndsInNothingPlays) {
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"deleting the only track while it plays",
         [this] {
             start_with({"a.ogg"});
             play_for_three_seconds();
             ask_and_delete_selected();
         }},
        {"deleting the last playable track while it plays",
         [this] {
             start_with({"a.ogg", "b.ogg"});
             play_for_three_seconds();
             tap(BUTTON_DOWN);
             ask_and_delete_selected();
             ASSERT_TRUE(music_playing());
             tap(BUTTON_UP);
             ask_and_delete_selected();
         }},
        {"stopping with A", [this] {
             start_with({"a.ogg"});
             play_for_three_seconds();
             tap(BUTTON_A);
         }},
        {"a track ending after entering a directory without music",
         [this] {
             make_dir("empty");
             start_with({"a.wav"}, "short.wav");
             tap(BUTTON_B);
             state.dir_cursor = 1;
             ASSERT_STREQ(state.dir_names.at(1), "empty");
             tap(BUTTON_B);
             ASSERT_EQ(state.music_count, 0);
             run_until([] { return nothing_plays(); });  // the end is handled a pass after the sound stops
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        expect_nothing_plays();
        next_case();
    }
}

// Tracks that load but end at once: one round of the list, then silence, and the memory file
// is left alone until the user starts a track.
TEST_F(PlayingState, ARoundOfTracksEndingAtOnceStopsAndWritesNothing) {
    struct Case {
        int repeat;
        std::vector<std::string> started;
    } cases[] = {{0, {"a.wav", "b.wav", "c.wav"}}, {1, {"a.wav"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        start_with({"a.wav", "b.wav", "c.wav"}, "short.wav");
        if (c.repeat) tap(BUTTON_START);
        tap(BUTTON_B);
        ASSERT_TRUE(exists(path("memory.vesp")));
        ASSERT_EQ(unlink(path("memory.vesp").c_str()), 0);

        EXPECT_EQ(run_until([] { return nothing_plays(); }), c.started);
        run_until([] { return false; }, 800);  // and nothing more
        expect_nothing_plays();
        EXPECT_FALSE(exists(path("memory.vesp")));

        tap(BUTTON_B);
        EXPECT_TRUE(music_playing());
        EXPECT_EQ(line_of(read_file("memory.vesp"), 2), state.track_path);
        next_case();
    }
}

TEST_F(PlayingState, TrackAfterOneEndingAtOnceWritesTheMemoryFileOncePlaying) {
    copy_fixture("short.wav", "a.wav");
    start_with({"b.ogg"});
    tap(BUTTON_B);
    ASSERT_STREQ(state.track_path, "a.wav");
    ASSERT_EQ(unlink(path("memory.vesp").c_str()), 0);

    run_until([] { return state.file_cursor == 1; });
    ASSERT_STREQ(state.track_path, "b.ogg");
    EXPECT_TRUE(music_playing());
    EXPECT_FALSE(exists(path("memory.vesp")));
    advance_ms(1000);
    pass();
    EXPECT_EQ(line_of(read_file("memory.vesp"), 2), "b.ogg");
}

// A remembered track that ends while the start is still under way is followed by the next one.
TEST_F(PlayingState, AnEndDuringStartUpIsNotLost) {
    copy_fixture("one_frame.wav", "a.wav");
    copy_fixture("tone_eight_seconds.ogg", "b.ogg");
    write_file("memory.vesp", dir + "\na.wav\nno\n" + std::string(1, char(120)) +
                                  "\n/tmp/layout.skin\nno\nno\nno\none\n140\nfil\ntraaaalala");
    write_file("ok.vesp", "");
    start_loop();
    ASSERT_STREQ(state.track_path, "a.wav");
    run_until([] { return state.file_cursor == 1; }, 2000);
    EXPECT_STREQ(state.track_path, "b.ogg");
    EXPECT_TRUE(music_playing());
}
