#include "core/playlist_editor.h"

#include "core/browser.h"
#include "core/state.h"
#include "core/text_entry.h"
#include "library/playlist.h"
#include "library/scan.h"
#include "screen/main_screen.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
// Adds one entry of music_files as a path. A loaded playlist's entries may already be absolute
// paths and are kept as they are; anything else lies in the working directory. A path that does
// not fit a slot, or a full table, adds nothing.
void add_entry(const char* entry) {
    if (entry[0] == '/') {
        state.editor_entries.append(state.editor_count, entry);
        return;
    }
    char path[SLOT_SIZE];
    if (join_path(path, state.current_dir, entry)) state.editor_entries.append(state.editor_count, path);
}

void press_b() {
    if (!cursor_in_files()) {
        const bool entered = enter_directory(state.dir_names.at(state.dir_cursor));
        draw_main_screen();
        if (state.playlist_loaded == 1) state.leave_playlist = 1;
        if (!entered) show_refused();
        else note_music_cut();
        return;
    }
    // An empty file part has no entry to add.
    if (state.file_cursor < state.music_count) add_entry(state.music_files.at(state.file_cursor));
    draw_main_screen();
}

void add_all_files() {
    for (int i = 0; i < state.music_count && i < MUSIC_CAPACITY; ++i) add_entry(state.music_files.at(i));
    draw_main_screen();
    draw_text_11(state.screen, ".ADDED.", 265, 104, GREEN.r, GREEN.g, GREEN.b);
    present_screen();
}

void forget_last() {
    if (state.editor_count > 0) --state.editor_count;
    draw_main_screen();
}
}  // namespace

void handle_editor_button(int button) {
    if (move_list(button, true)) return;
    switch (button) {
        case BUTTON_B: press_b(); break;
        case BUTTON_A: add_all_files(); break;
        case BUTTON_X: forget_last(); break;
        case BUTTON_START: save_playlist(); break;
        case BUTTON_SELECT: leave_text_screens(); break;
        default: break;
    }
}
