#include "playback/play_clock.h"

#include <algorithm>

#include "core/files.h"
#include "core/state.h"
#include "device/clock.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/position_file.h"
#include "playback/track_start.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
constexpr int PROGRESS_CEILING = 130;

void clear_digits() { state.sec_units = state.sec_tens = state.min_units = state.min_tens = 0; }

// One second forward, with the carries of the clock (minutes-tens have no limit).
void carry_digits() {
    if (++state.sec_tens == 6) {
        state.sec_tens = 0;
        ++state.min_units;
    }
    state.sec_units = 0;
    if (state.min_units == 10) {
        state.min_units = 0;
        ++state.min_tens;
    }
}

void count_up_one_second() {
    if (++state.sec_units > 9) carry_digits();
}

// One second back; a borrow below 0:00 leaves a negative minutes-tens, drawn as 0.
void count_down_one_second() {
    if (--state.sec_units >= 0) return;
    state.sec_units = 9;
    if (--state.sec_tens >= 0) return;
    state.sec_tens = 5;
    if (--state.min_units >= 0) return;
    state.min_units = 9;
    --state.min_tens;
}

// The strip of the monitor line, with a text in white.
void draw_banner_strip() {
    blit_region(state.skin, state.screen, 0, 171, 0, 154, 201, 2);
    restore_region(0, 156, 201, 14);
}

void draw_seek_banner() {
    if (state.seek_banner != 0) return;
    draw_banner_strip();
    draw_text_12(state.screen, "           SEEKING...", 20, 157, WHITE.r, WHITE.g, WHITE.b);
    present_screen();
    state.seek_banner = 1;
}

// Plays on from the position the seek reached. The banner belongs to OPTIONS: a seek ended by
// leaving the menu resumes without it.
void resume_after_seek(bool banner) {
    bool halted = state.rewind_halted == 1;
    if (halted) {
        music_play(state.music);
        state.rewind_halted = 0;
    }
    if (banner) {
        reopen_font(12);
        draw_banner_strip();
        draw_text_current(state.screen, "RESUMING... PLEASE WAIT...", 20, 157, WHITE.r, WHITE.g, WHITE.b);
        present_screen();
    }
    if (music_set_position(static_cast<double>(state.position)) == 0) {
        if (banner) {
            restore_region(0, 156, 200, 14);
            draw_text_current(state.screen, "        RESUMING... OK", 20, 157, WHITE.r, WHITE.g, WHITE.b);
        }
        music_resume();
        present_screen();
    } else if (halted) {
        // The music cannot be positioned and plays from its start: so does the clock.
        clear_digits();
        state.position = 0;
        draw_time_digits();
        present_screen();
    } else {
        // Not positioned: the paused music goes on where it was, and so does the clock.
        int* o = state.seek_origin;
        state.position = o[0];
        state.min_tens = o[1];
        state.min_units = o[2];
        state.sec_tens = o[3];
        state.sec_units = o[4];
        draw_time_digits();
        update_progress_bar();
        music_resume();
        present_screen();
    }
    state.seek_release = 0;
    state.seek_banner = 0;
    enter_playing();
    state.clock_base = now_ms() - static_cast<uint32_t>(state.sec_units) * 1000u;
}
}  // namespace

void clock_tick() {
    state.prev_sec_units = state.sec_units;
    if (state.clock_stopped == 0) state.sec_units = static_cast<int>((now_ms() - state.clock_base) / 1000u);
}

bool clock_second() {
    if (state.sec_units == state.prev_sec_units || state.clock_stopped != 0) return false;
    if (state.seeking == 0 && state.sec_units > 9) {
        state.clock_base = now_ms();
        carry_digits();
    }
    draw_time_digits();
    ++state.position;
    if (state.track_length > 0) {
        update_progress_bar();
        draw_track_length();
    }
    present_screen();
    return true;
}

void restart_clock() {
    clear_digits();
    state.clock_stopped = 0;
    state.stopped = 0;
    state.clock_base = now_ms();
}

void enter_playing() {
    state.playing = 1;
    state.stopped = 0;
    state.clock_stopped = 0;
    draw_sprite(sprite::icon_play, 3, 193);
}

void enter_nothing_plays() {
    music_halt();
    clear_digits();
    state.clock_stopped = 1;
    state.stopped = 1;
    state.playing = 1;
    draw_sprite(sprite::icon_stop, 3, 193);
    draw_time_digits();
}

// A held seek also stands the clock and sets `stopped`; it is no rest, its release resumes.
bool nothing_plays() { return state.stopped == 1 && state.clock_stopped == 1 && state.seek_release == 0; }

void stop_playback() {
    music_rewind();
    enter_nothing_plays();
    present_screen();
}

void toggle_pause() {
    // Before any track has been loaded there is nothing to pause, and no clock to resume.
    if (state.stopped != 0 || !state.music) return;
    if (state.playing == 1) {
        music_pause();
        draw_sprite(sprite::icon_pause, 3, 193);
        state.clock_stopped = 1;
        state.playing = 0;
        state.pause_sec_units = state.sec_units;
        write_position_file();
    } else {
        music_resume();
        enter_playing();
        state.sec_units = 0;
        // The next clock step shows the paused second again.
        state.clock_base = now_ms() - static_cast<uint32_t>(state.pause_sec_units) * 1000u;
    }
}

void resume_by_b() {
    music_resume();
    enter_playing();
    state.clock_base = now_ms() - static_cast<uint32_t>(state.sec_units) * 1000u;
}

// Where the clock stood when a seek began, for the release to go back to if it must.
static void remember_seek_origin() {
    int* o = state.seek_origin;
    o[0] = state.position;
    o[1] = state.min_tens;
    o[2] = state.min_units;
    o[3] = state.sec_tens;
    o[4] = state.sec_units;
}

void seek_pass() {
    state.seeking = 0;
    // Nothing loaded, or nothing playing: nothing to seek in.
    if (!state.music || nothing_plays()) return;
    if (state.seek_release == 0 && (state.gpio_word & (RAW_LEFT | RAW_RIGHT))) remember_seek_origin();
    if (state.gpio_word & RAW_LEFT) {
        music_halt();
        music_rewind();
        state.rewind_halted = 1;
        draw_seek_banner();
        state.seeking = 1;
        if (state.position > 2) {
            --state.position;
            count_down_one_second();
            draw_time_digits();
        }
    }
    if (state.gpio_word & RAW_RIGHT) {
        music_pause();
        draw_seek_banner();
        state.seeking = 1;
        if (state.position < state.track_length - 2) {
            ++state.position;
            count_up_one_second();
            draw_time_digits();
        }
    }
    if (state.seeking == 1) {
        state.stopped = 1;
        state.clock_stopped = 1;
        if (state.track_length > 0) update_progress_bar();
        present_screen();
        state.seek_release = 1;
    } else if (state.seek_release == 1) {
        resume_after_seek(true);
    }
}

bool seek_to_second(int second) {
    if (!state.music || nothing_plays() || state.seek_release == 1 || state.track_length <= 0) return false;
    // Where a held key would stop: two seconds before the end.
    second = std::max(0, std::min(second, state.track_length - 2));
    remember_seek_origin();
    music_pause();
    show_position(second);
    draw_time_digits();
    resume_after_seek(false);
    return true;
}

void end_abandoned_seek() {
    if (state.seek_release == 1) resume_after_seek(false);
}

void update_progress_bar() {
    if (state.track_length <= 0) return;
    int percent = (state.position * 100) / state.track_length;
    if (percent > PROGRESS_CEILING || percent < 0) percent = 0;
    state.progress = static_cast<float>(percent);
    restore_region(27, 172, 256, 7);
    draw_progress_knob();
}

void volume_up() {
    if (state.volume <= 9) {
        state.volume += 1;
    } else if (state.volume <= 110) {
        state.volume += 10;
    }
    music_volume(state.volume);
    draw_volume();
}

void volume_down() {
    if (state.volume > 10) {
        state.volume -= 10;
        // From 20 the next step is 9: the headphone range goes by ones.
        if (state.volume <= 10) state.volume -= 1;
    } else if (state.volume > 0) {
        state.volume -= 1;
    }
    music_volume(state.volume);
    draw_volume();
}

void resume_at_start() {
    if (state.resume_pending != 1) return;
    // Without the remembered directory a same-named file elsewhere is not the track.
    if (!*state.resume_dir || !is_regular_file(state.resume_track)) {
        state.resume_pending = 0;
        state.clock_stopped = 1;
        state.shuffle = 0;
        return;
    }
    state.track_path = state.resume_track;
    enter_resume_dir();
    state.resume_position_pending = 1;
    start_track();
    state.resume_position_pending = 0;
    // The cursor stands on the resumed track's own entry, so that the entry after it follows, as
    // after any start from the list; a track the list does not hold leaves it at the top.
    int entry = state.track_path == state.resume_track ? list_index_of(state.resume_track) : -1;
    if (entry >= 0) state.file_cursor = entry;
    state.dir_cursor = state.dir_count;
}
