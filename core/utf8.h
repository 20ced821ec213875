// UTF-8 in the program's byte strings. Names and tag texts that are valid UTF-8 are taken as
// UTF-8; anything else is Latin-1, one byte a character.
#pragma once
#include <cstddef>
#include <cstdint>

// Whether the len bytes at s are valid UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF. Pure ASCII is valid.
bool is_utf8(const char* s, size_t len);
// Whether s is drawn as UTF-8: valid UTF-8 holding at least one byte of 128 or more.
bool drawn_as_utf8(const char* s);
// The longest start of s (len bytes) of at most max bytes that does not end inside a character:
// for valid UTF-8 a cut backs off to the start of the character it would split; Latin-1 is
// cut at max.
size_t cut_length(const char* s, size_t len, size_t max);
// Appends code point cp as UTF-8 at dst[*len], keeping room for a terminator in cap bytes, and
// terminates. False, leaving dst as it was, when it does not fit or cp is no character.
bool append_utf8(char* dst, size_t cap, size_t* len, uint32_t cp);
// The character at *s of a text drawn as UTF-8 (valid, zero-terminated), moving *s past it.
uint32_t next_code_point(const char** s);
