#include "library/playlist.h"

// Placeholder bodies, replaced as the module is built.
void load_playlist() {}
bool save_playlist() { return false; }
bool rewrite_playlist() { return false; }
void draw_playlist_line() {}
