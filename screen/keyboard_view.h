// Drawing of the on-screen keyboard and the playlist editor.
#pragma once

void draw_keyboard();
void draw_playlist_editor();
