// The memory file and the ok marker.
#pragma once

void write_memory_file();
// Writes the memory file that a track start put off, once that track has played a second.
void write_pending_memory_file();
void read_memory_file();
// Changes to the remembered directory; false when there is none or it is gone (the player
// then stays where it is).
bool enter_resume_dir();
// Creates the ok marker: the memory file may be trusted at the next start.
void write_marker();
// Creates the ok marker once the play clock has passed one second.
void maybe_write_marker();
