/*
 * Uses the start directory for player files and offers no cache.
 */
#include "device/storage.h"

#include "core/state.h"

bool player_files_dir(char* out, size_t out_size, const char* start_dir) { return copy_text(out, out_size, start_dir); }

bool player_cache_dir(char*, size_t) { return false; }
