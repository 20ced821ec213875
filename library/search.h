// Case-insensitive substring search and the music search.
#pragma once

// Position of key in text, comparing a-z without case; null when absent. An empty key is found
// at the start of any text.
const char* find_no_case(const char* text, const char* key);
// Narrows music_files (and playlist_info along with it) to the entries whose name, or whose
// tag's title, artist, album, comment or genre name, contains entry_text, and returns how many
// there are. When none does the list stays as it was. Clears playlist_intact when the list got
// shorter.
int search_music();
