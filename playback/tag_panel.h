// The tag texts of the bottom panel and the fields the song information view, the picture
// finder and the search use, from whichever tag the track has.
#pragma once

struct Id3v1;

// Draws title, artist and album in the bottom panel and stores the six fields.
void show_id3v1(const Id3v1& tag);
// The same from an ID3v2 tag or Vorbis comments of the track, for a file without an ID3v1
// tag; false, with nothing drawn or stored, when it carries none. A missing title shows the
// path, a missing artist or album a space, as for a file without a tag.
bool show_other_tags(const char* path);
