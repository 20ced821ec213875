// Which entry plays next: advance, next, previous, shuffle and repeat.
#pragma once

// Registered with the music engine: sets music_finished and wakes a loop that sleeps.
void end_of_music_hook();
void advance_track();
// A start asked for by the user: the clock from 0:00 and the track at track_path, beginning a
// new round for the guard against lists whose tracks all end at once. False when nothing plays.
bool start_from_zero();
void next_track();
void previous_track();
void play_selected();
void toggle_shuffle();
void toggle_repeat();
void shuffle_tracks();
