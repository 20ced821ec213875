// Writing files on the card safely.
#pragma once
#include <cstddef>

// Writes `len` bytes to `path` through a temporary file in the same directory that is flushed
// to storage and renamed over the target. Returns false (target untouched) on any failure.
bool write_file_atomically(const char* path, const void* data, size_t len);
// Flushes a file (and its directory entry) to storage.
void flush_to_storage(const char* path);
// True when path names a regular file (after following links).
bool is_regular_file(const char* path);
