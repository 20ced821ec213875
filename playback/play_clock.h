// The play clock, stop, pause, seeking, volume and the resume at start.
#pragma once

// First half of the clock step: prev_sec_units, then sec_units from the ticks.
void clock_tick();
// Second half, once per displayed second: carry, digits, position, progress, present.
// Returns true when a second was shown (the caller then runs the lockup resets).
bool clock_second();
void restart_clock();
// Every track start and every seek resume ends here: the music plays, the play icon shows, the
// clock runs and X pauses.
void enter_playing();
// Nothing plays: the music halted, the stop icon, the clock still at 0:00; X and the seeks are
// refused until a track starts.
void enter_nothing_plays();
bool nothing_plays();
void stop_playback();
void toggle_pause();
void resume_by_b();
// Seek handling of one pass in the OPTIONS menu, from state.gpio_word.
void seek_pass();
// Jumps to `second` of the playing track as the release of a held seek does (kept two seconds
// before the end, as a held key is): the clock and the bar show it and the music plays on from
// there. False when nothing plays, or the track's length is not known.
bool seek_to_second(int second);
// Ends a seek whose key was still held when OPTIONS gave way to another mode, where the key can
// seek no further: the music plays on from the position the seek reached.
void end_abandoned_seek();
void update_progress_bar();
void volume_up();
void volume_down();
void resume_at_start();
