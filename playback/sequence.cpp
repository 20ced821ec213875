#include "playback/sequence.h"

// Placeholder bodies, replaced as the module is built.
void end_of_music_hook() {}
void advance_track() {}
void next_track() {}
void previous_track() {}
void play_selected() {}
void toggle_shuffle() {}
void toggle_repeat() {}
void shuffle_tracks() {}
