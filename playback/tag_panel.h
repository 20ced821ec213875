// The tag texts of the bottom panel and the fields the song information view, the picture
// finder and the search use, from whichever tag the track has.
#pragma once

struct Id3v1;

// Draws title, artist and album in the bottom panel and stores the six fields.
void show_id3v1(const Id3v1& tag);
// The same from the track's ID3v2 tag or Vorbis comments, each field the other tag lacks taken
// from the ID3v1 tag `v1` (null when the file has none); false, with nothing drawn or stored,
// when the file carries no tag at all. A missing title shows the file's name, a missing artist
// or album a space, as for a file without a tag.
bool show_track_tags(const char* path, const Id3v1* v1);
