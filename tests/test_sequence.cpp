/*
 * Checks how the player moves through its list: at the end of a track, on next and previous, on
 * playing the selected entry, and when repeat or shuffle is switched. A test sets fields of the
 * shared state by hand, calls the operation and reads the same state back, so what is assigned
 * before the call is part of the case. expect_started judges a plain start by cursor, path, clock
 * digits and clock base together. Values such as a nonzero minute digit are set beforehand to show
 * that the start resets them.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "device/clock.h"
#include "playback/engine/music.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "tests/playback_fixture.h"

class Sequence : public PlaybackTest {
protected:
    // n playable copies of a tone, named a.wav, b.wav, ...: three seconds, so that a started
    // one still plays when it is looked at, on a loaded machine too.
    void playable_list(int n) {
        // Counting from zero again lets a test refill the list for each case, with 3 entries and
        // later with 1.
        state.music_count = 0;
        for (int i = 0; i < n; ++i) {
            std::string name = std::string(1, static_cast<char>('a' + i)) + ".wav";
            copy_fixture("loop_three_seconds.wav", name);
            // A failing ASSERT leaves just this helper; the test that called it runs on.
            ASSERT_TRUE(state.music_files.append(state.music_count, name.c_str()));
        }
    }

    // Copies the texts, so a list taken before a shuffle can be compared with the one after it.
    std::vector<std::string> names() const {
        std::vector<std::string> v;
        for (int i = 0; i < state.music_count; ++i) v.push_back(state.music_files.at(i));
        return v;
    }

    // The state right after the track at `index` was started by a sequencing operation.
    void expect_started(int index) {
        EXPECT_EQ(state.file_cursor, index);
        EXPECT_EQ(state.track_path, state.music_files.at(index));
        EXPECT_TRUE(music_playing());
        EXPECT_EQ(state.sec_units + state.sec_tens + state.min_units + state.min_tens, 0);
        EXPECT_EQ(state.clock_stopped, 0);
        // Exact equality holds only while the clock stands where it was at the start, so no
        // advance_ms may come between the operation and this check.
        EXPECT_EQ(state.clock_base, now_ms());
    }
};

TEST_F(Sequence, EndOfTrackAdvancesWithWrapAndRepeat) {
    open_audio();
    struct {
        // With 3 entries, cursor 2 wraps to 0, or stays at 2 under repeat. A single entry leads
        // back to itself either way.
        int count, cursor, repeat, expected;
    } cases[] = {{3, 0, 0, 1}, {3, 2, 0, 0}, {3, 2, 1, 2}, {1, 0, 0, 0}, {1, 0, 1, 0}};
    for (auto& c : cases) {
        playable_list(c.count);
        select(c.cursor);
        // The track that ends has played.
        ASSERT_TRUE(start_track());
        ASSERT_TRUE(wait_until_sounded());
        state.repeat_track = c.repeat;
        // The end of the track is staged by setting the flag, without waiting three seconds.
        // stopped is set as well, so that its return to 0 below is the work of advance_track.
        state.music_finished = 1;
        state.stopped = 1;
        // Moves the clock away from the first start, so a clock base left over from it would fail
        // in expect_started.
        advance_ms(1234);
        advance_track();
        SCOPED_TRACE(testing::Message() << c.count << " entries, cursor " << c.cursor << ", repeat " << c.repeat);
        expect_started(c.expected);
        EXPECT_EQ(state.music_finished, 0);
        EXPECT_EQ(state.stopped, 0);
    }
}

TEST_F(Sequence, TrackThatPlaysToItsEndStartsTheNextOne) {
    open_audio();
    playable_list(3);
    // Here the real hook raises the flag that the test above sets by hand.
    music_hook_finished(end_of_music_hook);
    select(0);
    ASSERT_TRUE(start_track());
    ASSERT_TRUE(wait_for_track_end());
    advance_track();
    expect_started(1);
    // Halting is no end of track: the hook stays quiet.
    next_track();
    // Gives a late call of the hook time to show; checked at once, the flag could still be 0 by
    // luck.
    SDL_Delay(50);
    EXPECT_EQ(state.music_finished, 0);
    // The hook outlives the test unless it is taken off.
    music_hook_finished(nullptr);
}

TEST_F(Sequence, AdvanceSkipsDeletedAndStopsOnAListOfMarkers) {
    open_audio();
    playable_list(3);
    state.music_files.set(1, "Deleted");
    select(0);
    advance_track();
    expect_started(2);

    ASSERT_TRUE(wait_until_sounded());
    // No entry is playable, so a search that ended only at a playable one would go round for good.
    set_list({"Deleted", "Deleted", "Deleted"});
    select(0);
    state.music_finished = 1;
    advance_track();
    EXPECT_EQ(state.music, nullptr);
    EXPECT_EQ(state.clock_stopped, 1);
    EXPECT_EQ(state.music_finished, 0);
}

TEST_F(Sequence, NextAndPreviousWrapAroundTheList) {
    open_audio();
    struct {
        int count, cursor;
        bool next;
        int expected;
    } cases[] = {{3, 0, false, 2}, {3, 2, true, 0}, {3, 1, true, 2}, {3, 1, false, 0},
                 {1, 0, true, 0},  {1, 0, false, 0}};
    for (auto& c : cases) {
        playable_list(c.count);
        select(c.cursor);
        state.stopped = 1;
        state.min_units = 4;
        advance_ms(500);
        c.next ? next_track() : previous_track();
        SCOPED_TRACE(testing::Message() << (c.next ? "next" : "previous") << " from " << c.cursor);
        expect_started(c.expected);
        EXPECT_EQ(state.stopped, 0);
    }
}

TEST_F(Sequence, NextOverADeletedEntryPlaysTheOneAfterIt) {
    open_audio();
    playable_list(3);
    // A longer marker than "Deleted" alone: this one must be passed over too.
    state.music_files.set(1, "Deleted from playlist");
    select(0);
    next_track();
    expect_started(2);
}

TEST_F(Sequence, EmptyListStartsNothingAndKeepsTheCursorAtZero) {
    open_audio();
    state.music_count = 0;
    state.music_files.set(0, "stale.wav");  // a name left from an earlier list
    // The stale file really exists and could play, so an operation that ignored the count of 0
    // would be noticed.
    copy_fixture("short.wav", "stale.wav");
    state.file_cursor = 0;
    state.clock_stopped = 1;
    next_track();
    previous_track();
    play_selected();
    state.music_finished = 1;
    advance_track();
    // Shuffle still switches on with an empty list, although there is no entry to pick.
    toggle_shuffle();
    EXPECT_EQ(state.music, nullptr);
    EXPECT_FALSE(music_playing());
    EXPECT_EQ(state.file_cursor, 0);
    EXPECT_EQ(state.music_finished, 0);
    EXPECT_EQ(state.shuffle, 1);
}

TEST_F(Sequence, PlaySelectedLeavesPlaylistModeWhenAsked) {
    open_audio();
    playable_list(2);
    state.playlist_loaded = 1;
    state.leave_playlist = 0;
    state.playing = 0;
    select(1);
    play_selected();
    expect_started(1);
    EXPECT_EQ(state.playlist_loaded, 1);
    EXPECT_EQ(state.playing, 1);

    // The request serves once: play_selected clears it together with playlist_loaded.
    state.leave_playlist = 1;
    select(0);
    play_selected();
    expect_started(0);
    EXPECT_EQ(state.leave_playlist, 0);
    EXPECT_EQ(state.playlist_loaded, 0);
    EXPECT_TRUE(shows_text("None", state.font_9, 46, 7, text_colour_rgb(), 42, 8, 120, 9));
}

TEST_F(Sequence, RepeatLampFollowsTheSetting) {
    load_builtin_skin();
    toggle_repeat();
    EXPECT_EQ(state.repeat_track, 1);
    EXPECT_TRUE(shows_sprite(sprite::repeat_lamp, 172, 214));
    toggle_repeat();
    EXPECT_EQ(state.repeat_track, 0);
    EXPECT_TRUE(shows_background(172, 214, 5, 5));
}

TEST_F(Sequence, ShuffleWhilePlayingPermutesTheListAndItsInformationLines) {
    open_audio();
    copy_fixture("short.wav", "playing.wav");
    state.music_count = 0;
    for (int i = 0; i < 40; ++i) {
        std::string name = (i % 4 == 0 ? ";" : "") + std::string("track") + std::to_string(i) + ".mp3";
        ASSERT_TRUE(state.music_files.append(state.music_count, name.c_str()));
        // Each line carries its entry's name, so the check after the shuffle can tell whether the
        // pairs stayed together.
        state.playlist_info.set(i, ("#EXTINF:" + name).c_str());
    }
    std::vector<std::string> before = names();
    state.music = music_load(path("playing.wav").c_str());
    ASSERT_NE(state.music, nullptr);
    Music* playing = state.music;
    // A running clock makes toggle_shuffle reorder the list and leave the music alone; with
    // clock_stopped at 1, as in the next test, it starts an entry.
    state.clock_stopped = 0;
    state.file_cursor = 7;

    toggle_shuffle();
    EXPECT_EQ(state.shuffle, 1);
    EXPECT_EQ(state.music, playing);
    EXPECT_EQ(state.file_cursor, 7);
    std::vector<std::string> after = names();
    // With 40 entries, a shuffle that happens to return the old order is too rare to matter.
    EXPECT_NE(after, before);
    std::vector<std::string> a = after, b = before;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);  // names beginning with ";" survive
    for (int i = 0; i < state.music_count; ++i)
        EXPECT_EQ(std::string(state.playlist_info.at(i)), "#EXTINF:" + after[i]);
    EXPECT_TRUE(shows_sprite(sprite::shuffle_lamp, 65, 221));
}

TEST_F(Sequence, ShuffleAfterStopStartsARandomEntryLeavingStoppedSet) {
    open_audio();
    playable_list(4);
    state.dir_count = 3;
    state.dir_cursor = 0;
    state.clock_stopped = 1;
    state.stopped = 1;
    state.playing = 0;
    state.min_units = 3;
    toggle_shuffle();
    ASSERT_NE(state.music, nullptr);
    EXPECT_TRUE(music_playing());
    EXPECT_EQ(state.track_path, state.music_files.at(state.file_cursor));
    // The directory cursor lands on dir_count, the first place after the directories, whichever
    // entry was picked.
    EXPECT_EQ(state.dir_cursor, 3);
    EXPECT_EQ(state.clock_stopped, 0);
    EXPECT_EQ(state.stopped, 1);
    EXPECT_EQ(state.playing, 1);
    EXPECT_EQ(state.min_units, 0);
}

TEST_F(Sequence, ShuffleOffRestoresTheSortedOrder) {
    load_builtin_skin();
    set_list({"alpha.mp3", "bravo.mp3", "charlie.mp3", "delta.mp3", "echo.mp3", "foxtrot.mp3", "golf.mp3",
              "hotel.mp3", "india.mp3", "juliet.mp3", "kilo.mp3", "lima.mp3"});
    std::vector<std::string> sorted = names();
    // These names have no files behind them, so the toggle must not try to start one.
    state.clock_stopped = 0;
    toggle_shuffle();
    ASSERT_NE(names(), sorted);
    toggle_shuffle();
    EXPECT_EQ(state.shuffle, 0);
    EXPECT_EQ(names(), sorted);
    EXPECT_TRUE(shows_background(0, 221, 81, 19));
}
