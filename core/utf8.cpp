/*
 * Checks, cuts, builds and reads UTF-8 text. char_length does the validating one character at a
 * time: is_utf8 walks a text with it, cut_length relies on that verdict to choose between a
 * character-aware and a plain byte cut, and next_code_point uses it to size its step.
 */
#include "core/utf8.h"

#include <cstring>

namespace {
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 character at s (n bytes available), 0 when there is none.
size_t char_length(const unsigned char* s, size_t n) {
    unsigned char c = s[0];
    if (c < 0x80) return 1;
    size_t len;
    uint32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop, so a character cut off by the end of the text is refused without
    // reading past it.
    if (len > n) return 0;
    for (size_t i = 1; i < len; ++i) {
        if (!continuation(s[i])) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    // Below min means an overlong form: C0 80 decodes to 0, under the 0x80 a two-byte character
    // must reach.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}
}  // namespace

bool is_utf8(const char* s, size_t len) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    for (size_t i = 0; i < len;) {
        size_t n = char_length(p + i, len - i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

bool drawn_as_utf8(const char* s) {
    size_t len = strlen(s);
    bool wide = false;
    for (size_t i = 0; i < len && !wide; ++i) wide = static_cast<unsigned char>(s[i]) >= 0x80;
    return wide && is_utf8(s, len);
}

size_t cut_length(const char* s, size_t len, size_t max) {
    if (len <= max) return len;
    if (!is_utf8(s, len)) return max;
    // s[n] is the first byte dropped; a continuation byte there means the cut splits a character.
    // For 61 C3 A9 with max 2, s[2] is A9, so n falls to 1.
    size_t n = max;
    while (n > 0 && continuation(static_cast<unsigned char>(s[n]))) --n;
    return n;
}

bool append_utf8(char* dst, size_t cap, size_t* len, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    char b[4];
    size_t n;
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp), n = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6)), n = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (cp >> 12)), n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | (cp >> 18)), n = 4;
    }
    // Six bits a byte, highest first: U+20AC shifts by 6, then 0, giving E2 82 AC.
    for (size_t i = 1; i < n; ++i) b[i] = static_cast<char>(0x80 | ((cp >> (6 * (n - 1 - i))) & 0x3F));
    if (*len + n + 1 > cap) return false;
    memcpy(dst + *len, b, n);
    *len += n;
    dst[*len] = '\0';
    return true;
}

uint32_t next_code_point(const char** s) {
    const auto* p = reinterpret_cast<const unsigned char*>(*s);
    size_t len = char_length(p, strnlen(*s, 4));
    // An invalid byte is returned as its own value, so the walk still advances. The terminator is
    // stepped over too: callers must stop before it.
    if (len <= 1) {
        *s += 1;
        return p[0];
    }
    uint32_t cp = p[0] & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3F);
    *s += len;
    return cp;
}
