// Writing files on the card safely.
#pragma once
#include <cstddef>
#include <cstdio>

// Writes `len` bytes to `path` through a temporary file that is flushed to storage and renamed
// over the target. A symbolic link is followed: the file it points to is replaced, beside
// itself, and the link stays. Only a regular file or a name not yet taken is written: a device,
// a FIFO or a directory standing at the target is left as it is. Returns false (target
// untouched) on any failure.
bool write_file_atomically(const char* path, const void* data, size_t len);
// Opens a file of the player's own (memory, position, playlist) for reading when it is a regular
// file (after following links) of at most `limit` bytes; anything else, a FIFO or a device
// included, gives nullptr without waiting or reading.
FILE* open_own_file(const char* path, size_t limit);
// Removes the temporary files that an interrupted write left in `dir`.
void remove_stale_writes(const char* dir);
// The same beside the file a write to `path` lands on.
void remove_stale_writes_beside(const char* path);
// Flushes a file (and its directory entry) to storage.
void flush_to_storage(const char* path);
// The absolute path of `name` with its directory resolved (links, "..", "."), the last name
// kept as it is. False when the directory cannot be resolved or the result does not fit.
bool absolute_path(const char* name, char* out, size_t out_size);
// The last name of a path: what follows its last "/", or the whole text without one.
const char* file_name_of(const char* path);
// True when path names a regular file (after following links).
bool is_regular_file(const char* path);
