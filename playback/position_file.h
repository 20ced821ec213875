// The second within the playing track, remembered in "position.vesp" beside the memory file
// (which keeps its own lines as they are). Lines: the track's absolute path, its size in bytes
// as a check, the second, and a check value over the three.
#pragma once

#include <cstdint>
#include <string>

// The file's bytes for a track, its size and a second.
std::string position_record(const char* track, int64_t size, int second);
// The second a record gives for the track, or -1 when it is damaged or names another track
// (another path or size).
int position_in_record(const std::string& record, const char* track, int64_t size);

// Writes the playing track's second through the safe write; nothing when no track plays. Stopped,
// the track is remembered at 0.
void write_position_file();
// After the memory file that a track start composed is written: the position file names that
// track at the second it starts from, or is removed when the track cannot be named, so that the
// two files never name different tracks.
void record_track_start();
// Writes it when a minute has passed since the last write while a track plays.
void write_position_file_each_minute();
// At the start of the remembered track, once it is loaded: the second to play it from when the
// position file names it (path and size) and resume_position_pending is set, else 0. A second
// in the last two of the track starts it over. Clears resume_position_pending.
int remembered_second();
// The clock, the position and the progress bar at `second`.
void show_position(int second);
