// Where the player keeps its own files: the memory file, its marker and the position file.
#pragma once
#include <cstddef>

// Writes the directory for the player's own files into `out`, given the directory it started
// in. The console keeps them there, beside the music on the card. A desktop keeps them in the
// user's state directory ($XDG_STATE_HOME/vesperon, by default ~/.local/state/vesperon), made
// (0700) when missing. False, `out` untouched, when that directory cannot be made or named.
bool player_files_dir(char* out, size_t out_size, const char* start_dir);
// Writes the directory for files the player can make again (covers taken out of music files)
// into `out`: $XDG_CACHE_HOME/vesperon, by default ~/.cache/vesperon, made (0700) when missing.
// False where there is none (the console) or it cannot be made.
bool player_cache_dir(char* out, size_t out_size);
