// The memory file and the ok marker.
#pragma once

void write_memory_file();
// A track start composes the memory file at once but writes it only when the track has given
// sound: a file that loads and yields nothing is never remembered, and a player stepping over
// such files writes nothing to the card.
void write_memory_file_once_sounded();
// Writes what the last track start composed, once its track has sounded (every pass).
void write_pending_memory_file();
void read_memory_file();
// Changes to the remembered directory; false when there is none or it is gone (the player
// then stays where it is).
bool enter_resume_dir();
// Creates the ok marker: the memory file may be trusted at the next start.
void write_marker();
// Creates the ok marker once the play clock has passed one second.
void maybe_write_marker();
