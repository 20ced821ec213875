/*
 * Holds the one player record and the bounded string writers that fill its fixed buffers.
 */
#include "core/state.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/utf8.h"

PlayerState state;

bool copy_text(char* dst, size_t dst_size, const char* src) {
    size_t len = strlen(src);
    if (dst_size == 0 || len >= dst_size) return false;
    memmove(dst, src, len + 1);
    return true;
}

bool copy_text_cut(char* dst, size_t dst_size, const char* src) {
    if (dst_size == 0) return false;
    size_t len = strlen(src);
    size_t n = cut_length(src, len, dst_size - 1);
    memmove(dst, src, n);
    dst[n] = '\0';
    return n == len;
}

bool join_path(char* dst, size_t dst_size, const char* dir, const char* name) {
    size_t a = strlen(dir), b = strlen(name);
    // The sum leaves out the terminator, hence >=: "/a" and "b" give 4, so dst needs 5 bytes.
    if (dst_size == 0 || a + 1 + b >= dst_size) return false;
    // dir or name may point into dst itself; build in a scratch buffer first.
    char scratch[1024];
    if (a + 1 + b >= sizeof scratch) return false;
    memcpy(scratch, dir, a);
    scratch[a] = '/';
    memcpy(scratch + a + 1, name, b + 1);
    memcpy(dst, scratch, a + b + 2);
    return true;
}

void reset_player_state() {
    // Rebuilt in place: the atomic member rules out assignment, and a temporary would put about
    // 2.7 MB of tables on the stack.
    state.~PlayerState();
    new (&state) PlayerState();
}
