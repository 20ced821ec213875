#include "playback/tag_panel.h"

#include "core/state.h"
#include "library/tags.h"
#include "playback/track_start.h"
#include "screen/text.h"

namespace {
void show_fields(const char* title, const char* artist, const char* album, const char* year, const char* comment,
                 int genre) {
    Rgb c = text_colour_rgb();
    reopen_font(18);
    draw_text_current(state.screen, title, 88, 191, c.r, c.g, c.b);
    copy_text_cut(state.tag_title, sizeof state.tag_title, title);
    reopen_font(10);
    draw_text_current(state.screen, artist, 209, 214, c.r, c.g, c.b);
    copy_text_cut(state.tag_artist, sizeof state.tag_artist, artist);
    reopen_font(9);
    draw_text_current(state.screen, album, 209, 228, c.r, c.g, c.b);
    copy_text_cut(state.tag_album, sizeof state.tag_album, album);
    copy_text_cut(state.tag_year, sizeof state.tag_year, year);
    copy_text_cut(state.tag_comment, sizeof state.tag_comment, comment);
    state.tag_genre = genre;
}

const char* or_else(const char* text, const char* fallback) { return text[0] ? text : fallback; }
}  // namespace

void show_id3v1(const Id3v1& tag) { show_fields(tag.title, tag.artist, tag.album, tag.year, tag.comment, tag.genre); }

bool show_other_tags(const char* path) {
    TagFields tags;
    if (!read_tags(path, &tags)) return false;
    show_fields(or_else(tags.title, path), or_else(tags.artist, " "), or_else(tags.album, " "), tags.year,
                tags.comment, tags.genre);
    return true;
}
