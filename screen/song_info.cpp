/*
 * Draws the details of one song from the fields in state: fixed labels in the text colour, then
 * the values in the list colour. The 11-point texts come first, then the current font is reopened
 * at 9 points for the file size and length, and it stays at that size afterwards. The picture
 * comes last.
 */
#include "screen/song_info.h"

#include <cstring>

#include "core/state.h"
#include "library/pictures.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/text.h"

namespace {
struct Label {
    const char* text;
    int y;
};
// In the order they are drawn; none overlaps another.
const Label LABELS[] = {
    {"File Size :", 55},    {"Current Track Name :", 35}, {"Track Length :", 65},
    {"Artist Name :", 75},  {"Album Name :", 95},         {"Year :", 115},
    {"Genre :", 125},       {"Comments :", 145},          {"Kbps :", 135},
};

// A length under LONG_LENGTH: minutes, ":" and two digits of seconds at their own places.
void draw_minutes_and_seconds(SDL_Surface* s, Rgb v) {
    // A length of 185 gives 3 and 5, drawn as "3", ":", "0" and "5"; 222 gives 3 and 42, with 42
    // drawn whole where the padding zero would stand.
    const int m = state.track_length / 60;
    const int sec = state.track_length % 60;
    draw_number(s, m, 233, 67, v.r, v.g, v.b);
    draw_text_current(s, ":", 244, 67, v.r, v.g, v.b);
    if (sec <= 9) {
        draw_text_current(s, "0", 247, 67, v.r, v.g, v.b);
        draw_number(s, sec, 253, 67, v.r, v.g, v.b);
    } else {
        draw_number(s, sec, 247, 67, v.r, v.g, v.b);
    }
}
}  // namespace

const char* genre_text(int genre) {
    // A byte past the table has no slot; the unnamed slots are empty.
    if (genre < 0 || genre >= SMALL_LIST_CAPACITY) return "";
    return state.genre_names.at(genre);
}

void draw_song_info() {
    SDL_Surface* s = state.screen;
    restore_region(150, 35, 170, 40);

    const Rgb t = text_colour_rgb();
    for (const Label& label : LABELS) draw_text_11(s, label.text, 153, label.y, t.r, t.g, t.b);

    const Rgb v = list_colour_rgb();
    draw_text_11(s, state.tag_title, 154, 45, v.r, v.g, v.b);
    draw_text_11(s, state.tag_artist, 154, 85, v.r, v.g, v.b);
    draw_text_11(s, state.tag_album, 154, 105, v.r, v.g, v.b);
    draw_text_11(s, state.tag_year, 188, 115, v.r, v.g, v.b);
    draw_text_11(s, state.tag_comment, 154, 155, v.r, v.g, v.b);
    // A genre name held as text wins; the numeric genre is looked up only when that text is empty.
    const char* genre = state.tag_genre_name[0] ? state.tag_genre_name : genre_text(state.tag_genre);
    draw_text_11(s, genre, 194, 125, v.r, v.g, v.b);
    draw_text_11(s, state.bitrate_label, 188, 135, v.r, v.g, v.b);

    // draw_number and draw_text_current use the current font, so it must be set before the size
    // and length are drawn. Reopening closes the previous one, so no older pointer to it may be
    // used after this.
    reopen_font(9);
    draw_number(s, state.file_size, 203, 57, v.r, v.g, v.b);
    if (state.track_length >= LONG_LENGTH) {
        char text[LONG_LENGTH_TEXT];
        // 320 - 233 leaves 87 pixels between the text's start and the screen's right edge.
        long_length_text(state.track_length, state.current_font, 320 - 233, text);
        draw_text_current(s, text, 233, 67, v.r, v.g, v.b);
    } else {
        draw_minutes_and_seconds(s, v);
    }

    // A path of one character or none counts as no track.
    if (cursor_in_files() && strlen(state.track_path) > 1) show_picture();
}
