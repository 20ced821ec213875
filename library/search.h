// Case-insensitive substring search and the music search.
#pragma once

// Position of key in text, comparing a-z without case; null when absent.
const char* find_no_case(const char* text, const char* key);
void search_music();
