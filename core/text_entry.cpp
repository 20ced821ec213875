#include "core/text_entry.h"

#include <cstring>

#include "core/browser.h"
#include "core/main_loop.h"
#include "core/state.h"
#include "library/playlist.h"
#include "library/scan.h"
#include "library/search.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/status.h"

namespace {
constexpr int COLUMN_WIDTH = 39;
constexpr int LAST_COLUMN_X = 6 * COLUMN_WIDTH;
constexpr const char* PLAYLIST_SUFFIX = ".m3u";
// The longest text the keyboard takes: the buffer less its terminator, and for a playlist name
// also less the suffix added on START.
constexpr size_t ENTRY_MAX = sizeof(PlayerState::entry_text) - 1;
constexpr size_t NAME_MAX = ENTRY_MAX - 4;

// Y (top), A (left), B (right), X (bottom) of each column.
constexpr char LETTERS[7][4] = {
    {'a', 'b', 'c', 'd'}, {'e', 'f', 'g', 'h'}, {'i', 'j', 'k', 'l'}, {'m', 'n', 'o', 'p'},
    {'q', 'r', 's', 't'}, {'u', 'v', 'w', 'x'}, {'y', 'z', '-', ' '},
};

int face_index(int button) {
    switch (button) {
        case BUTTON_Y: return 0;
        case BUTTON_A: return 1;
        case BUTTON_B: return 2;
        case BUTTON_X: return 3;
        default: return -1;
    }
}

void type_letter(int button) {
    char letter = keyboard_letter(state.key_column / COLUMN_WIDTH, button);
    size_t limit = state.screen_mode == MODE_PLAYLIST_NAME ? NAME_MAX : ENTRY_MAX;
    size_t len = strlen(state.entry_text);
    if (letter == 0 || len >= limit) return;
    state.entry_text[len] = letter;
    state.entry_text[len + 1] = '\0';
}

void delete_letter() {
    size_t len = strlen(state.entry_text);
    if (len > 0) state.entry_text[len - 1] = '\0';
}

void confirm_playlist_name() {
    const size_t typed = strlen(state.entry_text);
    strcat(state.entry_text, PLAYLIST_SUFFIX);  // fits: the name is at most NAME_MAX long
    // Saving would replace the file of that name without a word: the name is refused and the
    // keyboard stays open to change it.
    if (playlist_name_taken()) {
        state.entry_text[typed] = '\0';
        show_refused();
        return;
    }
    state.screen_mode = MODE_PLAYLIST_EDITOR;
    state.screen_view = 0;
    state.keyboard_shown = 0;
    draw_main_screen();
}

// A search narrows the whole list, never what an earlier search left of it: the loaded
// playlist read again while it is the list, else the working directory listed again. The
// cursor stays on the directory it was on.
void refill_whole_list() {
    const int dir_cursor = state.dir_cursor;
    if (state.playlist_loaded == 1 && state.leave_playlist == 0) {
        state.playlist_from_memory = 1;
        load_playlist();
    }
    if (state.playlist_loaded == 0 || state.leave_playlist == 1) rescan_directory();
    if (dir_cursor <= state.dir_count) state.dir_cursor = dir_cursor;
}

void confirm_search() {
    // A removed folder would list as empty and the search would empty the list: the list
    // stays as it was, and its ".." still leads out.
    const bool refused = (state.playlist_loaded == 0 || state.leave_playlist == 1) && working_directory_removed();
    state.screen_mode = MODE_SEARCHING;
    bool found = false;
    if (!refused) {
        refill_whole_list();
        found = search_music() > 0;
        state.file_cursor = 0;
        state.screen_view = 0;
    }
    // The rebuild draws nothing of the keyboard, so hiding it before the rebuild equals hiding
    // it after the album text.
    state.keyboard_shown = 0;
    rebuild_main_screen();
    draw_main_screen();
    if (refused)
        show_refused();
    else if (!found)
        show_notice("nothing found");
    state.screen_mode = MODE_BROWSER;
}
}  // namespace

char keyboard_letter(int column, int button) {
    int face = face_index(button);
    if (column < 0 || column > 6 || face < 0) return 0;
    return LETTERS[column][face];
}

void open_search_entry() {
    state.keyboard_shown = 1;
    state.screen_mode = MODE_SEARCH_ENTRY;
    state.entry_text[0] = '\0';
    draw_main_screen();
}

void open_playlist_name_entry() {
    state.saved_screen_setup = state.screen_setup;
    state.screen_mode = MODE_PLAYLIST_NAME;
    state.playlist_browser_open = 0;
    state.editor_count = 0;
    state.entry_text[0] = '\0';
    // "ALWAYS ON" while typing and editing, so idling neither darkens nor locks the screen.
    state.screen_setup = 0;
    state.keyboard_shown = 1;
    draw_main_screen();
    // A directory too long to hold leaves no save directory rather than a wrong one.
    if (!copy_text(state.editor_dir, state.current_dir)) state.editor_dir[0] = '\0';
}

void handle_text_entry_button(int button) {
    switch (button) {
        case BUTTON_LEFT:
            state.key_column -= COLUMN_WIDTH;
            if (state.key_column < 0) state.key_column = LAST_COLUMN_X;
            draw_main_screen();
            break;
        case BUTTON_RIGHT:
            state.key_column += COLUMN_WIDTH;
            if (state.key_column > LAST_COLUMN_X) state.key_column = 0;
            draw_main_screen();
            break;
        case BUTTON_Y:
        case BUTTON_A:
        case BUTTON_B:
        case BUTTON_X:
            type_letter(button);
            draw_main_screen();
            break;
        case BUTTON_L:
            delete_letter();
            draw_main_screen();
            break;
        case BUTTON_UP: list_up(); break;
        case BUTTON_DOWN: list_down(); break;
        case BUTTON_START:
            if (state.screen_mode == MODE_PLAYLIST_NAME)
                confirm_playlist_name();
            else
                confirm_search();
            break;
        case BUTTON_SELECT: leave_text_screens(); break;
        default: break;
    }
}

void leave_text_screens() {
    rebuild_main_screen();
    if (state.screen_mode == MODE_PLAYLIST_NAME || state.screen_mode == MODE_PLAYLIST_EDITOR)
        state.screen_setup = state.saved_screen_setup;
    state.keyboard_shown = 0;
    // The same directory that was listed before: relisting it never ends the program. One that
    // was removed meanwhile gives way to the nearest folder above, which is said.
    const bool relisted = state.playlist_loaded != 0 || rescan_directory();
    present_screen();
    state.screen_mode = MODE_BROWSER;
    state.skin_browser_open = 0;
    state.playlist_browser_open = 0;
    restore_region(201, 53, 119, 119);
    draw_main_screen();
    if (!relisted) show_refused();
}
