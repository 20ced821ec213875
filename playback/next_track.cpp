#include "playback/next_track.h"

#include <sys/stat.h>

#include <cstring>

#include "core/state.h"
#include "playback/engine/music.h"
#include "playback/play_clock.h"
#include "playback/replay_gain.h"
#include "playback/track_start.h"

namespace {
int following(int i) { return i + 1 < state.music_count ? i + 1 : 0; }

// The entry the end of the playing track starts: the next in the list (the same with repeat on),
// passing over deleted and removed entries; -1 when there is none.
int planned_entry() {
    if (state.music_count <= 0) return -1;
    int i = state.file_cursor;
    if (state.repeat_track == 0) {
        if (i < state.music_count) ++i;
        if (i >= state.music_count) i = 0;
    }
    if (i < 0) i = 0;
    for (int steps = 0; is_removed_entry(state.music_files.at(i)); ++steps) {
        if (steps >= state.music_count) return -1;
        i = following(i);
    }
    return i;
}

bool file_stamp(const char* path, int64_t* size, int64_t* changed) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = static_cast<int64_t>(st.st_size);
    *changed = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// Frees the prepared track unless it is the playing one, queued after itself.
void free_prepared() {
    if (state.next_music != state.music) music_free(state.next_music);
    state.next_music = nullptr;
}

// Withdraws the prepared track from the engine. One the callback has already gone on to is left
// for the end's bookkeeping; false then.
bool withdraw() {
    Music* held = music_queue(nullptr);
    if (state.next_music && held != state.next_music && music_joined()) return false;
    free_prepared();
    state.next_planned = 0;
    return true;
}

// Opens and primes the entry; a file that is missing or gives no sound is not queued, and the
// end then starts it, or what replaces it, as any start does. The playing track's own file is
// not opened a second time: the playing track is queued after itself, and its decoder goes back
// to the start at the join (a long file's index is then held once).
void prepare(int index) {
    state.next_planned = 1;
    state.next_cursor = index;
    copy_text(state.next_entry, state.music_files.at(index));
    copy_text(state.next_dir, state.current_dir);
    if (!file_stamp(state.next_entry, &state.next_size, &state.next_changed)) {
        state.next_size = -1;
        return;
    }
    if (is_playing_track(state.next_entry)) {
        state.next_gain_choice = replay_gain_choice();
        state.next_music = state.music;
        music_queue(state.music);
        return;
    }
    Music* m = music_load(state.next_entry);
    state.next_gain_choice = replay_gain_choice();
    if (m) music_set_gain(m, replay_gain_for(state.next_entry));
    if (m && !music_prime(m)) {
        music_free(m);
        m = nullptr;
    }
    state.next_music = m;
    if (m) music_queue(m);
}

bool plan_stands(int index) {
    if (!state.next_planned || strcmp(state.next_entry, state.music_files.at(index)) != 0 ||
        strcmp(state.next_dir, state.current_dir) != 0 || state.next_gain_choice != replay_gain_choice())
        return false;
    // The file as it was when planned: missing still, or the same size and time of change. A
    // file that could not be opened is not tried again until it changes.
    int64_t size = 0, changed = 0;
    if (!file_stamp(state.next_entry, &size, &changed)) return state.next_size < 0;
    return size == state.next_size && changed == state.next_changed;
}
}  // namespace

void plan_next_track() {
    // The callback went on to the prepared track: the end's bookkeeping comes first.
    if (music_joined()) return;
    int index = state.music && !nothing_plays() ? planned_entry() : -1;
    if (index >= 0 && plan_stands(index)) {
        state.next_cursor = index;
        return;
    }
    if (!state.next_planned && index < 0) return;
    if (!withdraw()) return;
    if (index >= 0) prepare(index);
}

void drop_next_track() {
    music_queue(nullptr);
    music_take_joined();
    free_prepared();
    state.next_planned = 0;
}

bool take_joined_track() {
    if (!music_take_joined() || !state.next_music) return false;
    if (state.next_music != state.music) music_free(state.music);
    state.music = state.next_music;
    state.next_music = nullptr;
    state.next_planned = 0;
    return true;
}

void enter_joined_entry() {
    int i = state.next_cursor;
    if (i < state.music_count && strcmp(state.music_files.at(i), state.next_entry) == 0) {
        state.file_cursor = i;
        state.track_path = state.music_files.at(i);
    } else {
        // The list changed under the join: the entry is named as it was planned.
        copy_text(state.joined_entry, state.next_entry);
        state.track_path = state.joined_entry;
    }
}
