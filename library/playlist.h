// Playlist files: load, save from the editor, rewrite after a removal.
#pragma once

void load_playlist();
// Returns true when the file was written (and "...SAVED..." shown).
bool save_playlist();
// Returns true when the file was rewritten.
bool rewrite_playlist();
// Draws the playlist line of the header from playlist_path.
void draw_playlist_line();
