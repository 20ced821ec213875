// Gapless playback: the track that the end of the playing one would start is opened and
// primed ahead on the main thread and queued in the engine, which goes on with it at the last
// sample. The main loop then does the start's bookkeeping for a track already sounding.
#pragma once

// Once a pass: the entry the end would start, by the rule the end follows; a changed plan
// (another entry, directory, repeat, a file changed on the card, another loudness value chosen)
// drops or replaces the prepared track. Nothing is prepared while nothing plays.
void plan_next_track();
// Withdraws the prepared track and frees it, whether or not the engine went on to it: a start
// of another track follows.
void drop_next_track();
// At the end of a track: true when the engine already plays the prepared track, which then
// becomes state.music.
bool take_joined_track();
// Its entry becomes file_cursor and track_path.
void enter_joined_entry();
