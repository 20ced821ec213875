#include "playback/memory_file.h"

// Placeholder bodies, replaced as the module is built.
void write_memory_file() {}
void read_memory_file() {}
void maybe_write_marker() {}
