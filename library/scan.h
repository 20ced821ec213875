// The directory scan and the sort of the music list.
#pragma once

#include <cstdint>

// True when `name` (relative to the working directory) is a directory, links followed.
bool is_directory(const char* name);
// True when a name is listed as music: it contains ".mp3", ".ogg", ".mod", ".wav", ".flac",
// ".m4a", ".m4b", ".mp4", ".aac" or (in builds that play Opus) ".opus" anywhere, case counting.
bool is_music_name(const char* name);
// Sort key of a name: 10000 x f(c0) + 140 x c1 + c2, only the first character folded.
// Bytes past the end of a shorter name count as 0.
int32_t sort_key(const char* name);
// Order of two whole names: letters a to z without case, runs of digits by their value
// ("Track 3" before "Track 23"), other bytes by value; names alike in that order are ordered
// byte by byte. Negative, zero or positive, as strcmp.
int name_order(const char* a, const char* b);
// Orders the music list by key, equal keys by name_order; each playlist_info slot moves with
// its music_files slot.
void sort_music();

// Every listing below refills dir_names, music_files, skin_files, playlist_files and
// picture_files from the working directory, sorts the folders by name (".." first) and the
// music, resets both cursors, clears playlist_intact and redraws the path line. A directory that cannot be opened or read is
// reported on standard output as "opendir() failure; " or "readdir() failure; " followed by
// what the player does instead.

// The start-up scan: a directory that cannot be read ends the program with status 1
// ("...; terminating").
void scan_directory();
// True when the working directory has been removed (while it was the working directory).
bool working_directory_removed();
// Lists the working directory again without ever ending the program. Returns false when it
// cannot be read; the lists then hold only ".." so the user can still climb out
// ("...; listing only the parent directory"). A working directory that has been removed is
// left for the nearest folder above that still exists, which is listed; false then too.
bool rescan_directory();
// Changes to `name` (an entry of dir_names) and lists it. When the change fails the working
// directory is listed again; when the new directory cannot be read the previous one is entered
// and listed again ("...; listing the previous directory again"), or, when that cannot be
// read either, only "..". A directory removed meanwhile is left as rescan_directory leaves it.
// Returns true when `name` was entered and listed.
bool enter_directory(const char* name);
// Says once, after the listing is drawn, that the working directory holds more music than the
// list: the list then keeps the first MUSIC_CAPACITY names in its own order.
void note_music_cut();
