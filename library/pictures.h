// Pictures beside the music, and the covers inside the music files.
#pragma once

// A picture file: a name containing ".jpg", ".jpeg" or ".png", or a folder's own picture
// (cover, folder or front with one of those extensions, in any case).
bool is_picture_name(const char* name);
void list_pictures();
// Draws the picture box for the current track, choosing its picture first when the track
// changed since the last choice.
void show_picture();
// Lets the present picture go, so that the next show_picture chooses again.
void forget_picture();
