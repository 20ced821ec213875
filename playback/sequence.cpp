#include "playback/sequence.h"

#include <bitset>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/state.h"
#include "device/clock.h"
#include "library/scan.h"
#include "playback/engine/music.h"
#include "playback/next_track.h"
#include "playback/play_clock.h"
#include "playback/track_start.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
int next_index(int i) { return i + 1 < state.music_count ? i + 1 : 0; }

// Starts in a row that make up a whole round of the list: one with repeat on, else one per
// entry that has not been deleted or removed.
int round_length() {
    if (state.repeat_track == 1) return 1;
    int n = 0;
    for (int i = 0; i < state.music_count; ++i)
        if (!is_removed_entry(state.music_files.at(i))) ++n;
    return n;
}

void play_entry(int index) {
    state.file_cursor = index;
    state.track_path = state.music_files.at(index);
}

// Reorders music_files and the parallel playlist_info so that entry i moves to slot to[i].
void move_entries(const int* to) {
    static PathTable<MUSIC_CAPACITY> scratch;
    for (auto* table : {&state.music_files, &state.playlist_info}) {
        for (int i = 0; i < state.music_count; ++i) memcpy(scratch.slots[to[i]], table->slots[i], SLOT_SIZE);
        memcpy(table->slots, scratch.slots, static_cast<size_t>(state.music_count) * SLOT_SIZE);
    }
}
}  // namespace

void end_of_music_hook() {
    state.music_finished = 1;
    wake_main_loop();
}

void advance_track() {
    // A track that gave sound is a real one, however short; one that gave none counts.
    const bool sounded = music_sounded(state.music);
    // The engine may already play the prepared track, from the last one's final sample on.
    const bool joined = take_joined_track();
    if (!joined) music_halt();
    state.music_finished = 0;
    state.quick_ends = sounded ? 0 : state.quick_ends + 1;
    // Nothing comes next when the list was emptied while the track played, or when a whole round
    // of it ended without a sound: going on would only step over silence for ever.
    if (state.music_count == 0 || (state.quick_ends > 0 && state.quick_ends >= round_length())) {
        enter_nothing_plays();
        draw_main_screen();
        return;
    }
    srand(state.loop_count);
    restart_clock();
    if (joined) {
        enter_joined_entry();
        start_joined_track();
        // A joined track short enough to have ended already is told at the next pass.
        if (!music_playing()) state.music_finished = 1;
        draw_main_screen();
        return;
    }
    if (state.repeat_track == 0) {
        if (state.file_cursor < state.music_count) ++state.file_cursor;
        if (state.file_cursor >= state.music_count) state.file_cursor = 0;
    }
    play_entry(state.file_cursor);
    // Only "Deleted" is passed over here; the track start skips playlist removals too.
    for (int steps = 0; strcmp(state.track_path, DELETED_MARK) == 0 && steps < state.music_count; ++steps)
        play_entry(next_index(state.file_cursor));
    start_track();
    draw_main_screen();
}

bool start_from_zero() {
    state.quick_ends = 0;
    restart_clock();
    return start_track();
}

void next_track() {
    if (state.music_count == 0) return;
    music_halt();
    play_entry(next_index(state.file_cursor));
    start_from_zero();
    draw_main_screen();
}

void previous_track() {
    if (state.music_count == 0) return;
    music_halt();
    int last = state.music_count - 1;
    play_entry(state.file_cursor <= 0 || state.file_cursor > last ? last : state.file_cursor - 1);
    start_from_zero();
    draw_main_screen();
}

void play_selected() {
    if (state.music_count == 0) return;
    play_entry(state.file_cursor);
    if (state.leave_playlist == 1) {
        state.leave_playlist = 0;
        state.playlist_loaded = 0;
        draw_playlist_field("None", 7);
    }
    start_from_zero();
    draw_main_screen();
    present_screen();
}

void toggle_shuffle() {
    srand(static_cast<unsigned>(time(nullptr)) + state.loop_count);
    if (state.shuffle == 0) {
        state.shuffle = 1;
        shuffle_tracks();
        draw_main_screen();
        draw_sprite(sprite::shuffle_lamp, 65, 221);
        if (state.clock_stopped == 1 && state.music_count > 0) {
            play_entry(rand() % state.music_count);
            state.dir_cursor = state.dir_count;
            // Started by shuffle: X does not pause this track until another one starts.
            if (start_from_zero()) state.stopped = 1;
            draw_main_screen();
        }
    } else {
        state.shuffle = 0;
        sort_music();
        draw_main_screen();
        restore_region(0, 221, 81, 19);
    }
}

void toggle_repeat() {
    if (state.repeat_track == 0) {
        state.repeat_track = 1;
        draw_sprite(sprite::repeat_lamp, 172, 214);
    } else {
        state.repeat_track = 0;
        restore_region(172, 214, 5, 5);
    }
}

void shuffle_tracks() {
    int n = state.music_count;
    if (n <= 0) return;
    // Which scratch slots are taken is kept apart from the names, so that a name beginning
    // with ";" is not taken for a free slot.
    std::bitset<MUSIC_CAPACITY> taken;
    static int to[MUSIC_CAPACITY];
    for (int i = 0; i < n; ++i) {
        int r = rand() % n;
        while (taken.test(r)) r = r > 0 ? r - 1 : n - 1;
        taken.set(r);
        to[i] = r;
    }
    move_entries(to);
}
