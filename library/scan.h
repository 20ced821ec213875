// The directory scan and the sort of the music list.
#pragma once

#include <cstdint>

bool is_directory(const char* name);
// Sort key of a name: 10000 x f(c0) + 140 x c1 + c2, only the first character folded.
int32_t sort_key(const char* name);
void sort_music();
// Lists the working directory. When it cannot be read: at start-up the program ends with the
// message; while browsing the previous directory is entered again and listed.
void scan_directory();
// Changes to a directory of the list and scans it (going back when it cannot be read).
void enter_directory(const char* name);
