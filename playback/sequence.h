// Which entry plays next: advance, next, previous, shuffle and repeat.
#pragma once

// Registered with SDL_mixer; only sets music_finished.
void end_of_music_hook();
void advance_track();
void next_track();
void previous_track();
void play_selected();
void toggle_shuffle();
void toggle_repeat();
void shuffle_tracks();
