// Playlist files: load, save from the editor, rewrite after a removal.
#pragma once

// Reads the playlist chosen by playlist_from_memory (playlist_name, or the PLAYLIST BROWSER
// entry at picker_cursor) into music_files and playlist_info and enters playlist mode.
// A file that cannot be opened changes nothing, except that a remembered playlist that is
// gone ends playlist mode. playlist_intact becomes 1 only when nothing was skipped, cut or
// left where a rewrite would drop it. playlist_from_memory is 0 afterwards in every case.
void load_playlist();
// Writes editor_entries, newest first, to editor_dir/entry_text. Returns true when the file was
// written (and "...SAVED..." shown); on failure the old file stays as it was and the refusal
// is shown.
bool save_playlist();
// True when something (a file, a link, anything) already stands at editor_dir/entry_text.
bool playlist_name_taken();
// Writes the loaded playlist back without its "Deleted from playlist" entries. Refused (false,
// nothing written) unless the list is the loaded playlist's own, read without loss of
// anything but its line-end style. Draws nothing.
bool rewrite_playlist();
// Says `text` in red where "...SAVED..." appears, and presents it. The next redraw of the list
// takes it away.
void show_notice(const char* text);
// The notice that a save, a removal or a change of directory was refused.
void show_refused();
// Draws the playlist line of the header from playlist_path.
void draw_playlist_line();
