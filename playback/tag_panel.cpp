/*
 * Gathers the texts that describe a track, stores them in the shared state and has the bottom
 * panel drawn from there. The tag read from the file itself comes first; the ID3v1 block passed in
 * fills its gaps, or stands alone when nothing else was read. Both entry points end in the same
 * helper, so storing and drawing stay together.
 */
#include "playback/tag_panel.h"

#include <utility>

#include "core/files.h"
#include "core/state.h"
#include "library/tags.h"
#include "playback/track_start.h"
#include "screen/main_screen.h"

namespace {
void show_fields(const char* title, const char* artist, const char* album, const char* year, const char* comment,
                 int genre, const char* genre_name) {
    copy_text_cut(state.tag_title, sizeof state.tag_title, title);
    copy_text_cut(state.tag_artist, sizeof state.tag_artist, artist);
    copy_text_cut(state.tag_album, sizeof state.tag_album, album);
    copy_text_cut(state.tag_year, sizeof state.tag_year, year);
    copy_text_cut(state.tag_comment, sizeof state.tag_comment, comment);
    state.tag_genre = genre;
    copy_text_cut(state.tag_genre_name, sizeof state.tag_genre_name, genre_name);
    // Must come last: it draws from the state fields filled above, not from the arguments.
    draw_tag_texts();
}

// Looks only at the first character, so `text` must not be null, and a single space counts as
// text.
const char* or_else(const char* text, const char* fallback) { return text[0] ? text : fallback; }
}  // namespace

void show_id3v1(const Id3v1& tag) { show_fields(tag.title, tag.artist, tag.album, tag.year, tag.comment, tag.genre, "");
}

bool show_track_tags(const char* path, const Id3v1* v1) {
    TagFields tags;
    const bool other = read_tags(path, &tags);
    if (!other) {
        if (!v1) return false;
        show_id3v1(*v1);
        return true;
    }
    // The ID3v1 block is a 30-byte copy of the other tag: it fills only what that one lacks.
    if (v1) {
        for (auto [field, from] : {std::pair<char*, const char*>{tags.title, v1->title}, {tags.artist, v1->artist},
                                   {tags.album, v1->album}, {tags.comment, v1->comment}})
            if (!field[0]) copy_text_cut(field, TAG_TEXT_SIZE, from);
        if (!tags.year[0]) copy_text_cut(tags.year, sizeof tags.year, v1->year);
        if (!tags.has_genre()) tags.genre = v1->genre;
    }
    show_fields(or_else(tags.title, file_name_of(path)), or_else(tags.artist, " "), or_else(tags.album, " "),
                tags.year, tags.comment, tags.genre, tags.genre_name);
    return true;
}
