// The memory file and the ok marker.
#pragma once

void write_memory_file();
void read_memory_file();
// Creates the ok marker once the play clock has passed one second.
void maybe_write_marker();
