// Pictures beside the music, and the covers inside the music files.
#pragma once

// A picture file: a name containing ".jpg", ".jpeg" or ".png", or a folder's own picture
// (cover, folder or front with one of those extensions, in any case).
bool is_picture_name(const char* name);
void list_pictures();
// Draws the picture box for the current track, choosing its picture first when the track
// changed since the last choice.
void show_picture();
// The present track's picture, chosen as for the picture box (once per track, whether the box
// is shown or not): the absolute path of its file, or "" when there is none or the cover inside
// the track's file was chosen (*inside is set then).
const char* picture_source(bool* inside);
// Lets the present picture go, so that the next show_picture chooses again.
void forget_picture();
