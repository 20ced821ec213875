#include "core/menus.h"

#include <unistd.h>

#include <cstring>

#include "core/browser.h"
#include "core/files.h"
#include "core/lockup.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/text_entry.h"
#include "device/registers.h"
#include "library/playlist.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/replay_gain.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "screen/main_screen.h"
#include "screen/overlays.h"
#include "screen/skin.h"
#include "screen/text.h"

namespace {
// The cursor keeps its value from the last use of either picker; one beyond the list being
// opened would select nothing.
void open_picker(int count) {
    state.picker_count = count;
    if (state.picker_cursor < 0 || state.picker_cursor >= count) state.picker_cursor = 0;
    state.screen_mode = MODE_PICKER;
}

int next_setting(int value, int last) { return (value >= last || value < 0) ? 0 : value + 1; }

// Both browsers act on the selected line only when it names an entry of their list.
bool picker_on_entry(int count) { return count > 0 && state.picker_cursor >= 0 && state.picker_cursor < count; }

void back_to_browser() {
    state.screen_mode = MODE_BROWSER;
    draw_main_screen();
}

// The selected entry of music_files, or null when the selection is no song: the cursor on a
// directory, an empty list, or an entry already deleted or removed.
char* selected_song() {
    if (!cursor_in_files() || state.file_cursor < 0 || state.file_cursor >= state.music_count) return nullptr;
    char* entry = state.music_files.slot(state.file_cursor);
    if (!entry || is_removed_entry(entry)) return nullptr;
    return entry;
}

void delete_selected_file(char* entry) {
    char name[SLOT_SIZE];
    copy_text(name, entry);
    // Known before the name is gone: the playing track by its path, however it was started.
    const bool playing_deleted = is_playing_track(name);
    // unlink() never removes a directory, whatever its name.
    if (unlink(name) != 0) {
        back_to_browser();
        show_refused();
        return;
    }
    flush_to_storage(name);
    copy_text(entry, SLOT_SIZE, DELETED_MARK);
    if (playing_deleted) music_halt();
    state.screen_mode = MODE_BROWSER;
    state.skin_browser_open = 0;
    restore_region(201, 53, 119, 119);
    draw_main_screen();
    if (!playing_deleted) return;
    state.file_cursor = state.file_cursor + 1 >= state.music_count ? 0 : state.file_cursor + 1;
    state.track_path = state.music_files.at(state.file_cursor);
    start_from_zero();
    draw_main_screen();
}

// The playlist file is written without the entry; when it cannot be (the list is not the
// loaded playlist's own), the entry is left as it was.
void remove_from_playlist(char* entry) {
    char kept[SLOT_SIZE];
    copy_text(kept, entry);
    copy_text(entry, SLOT_SIZE, REMOVED_MARK);
    const bool written = rewrite_playlist();
    if (!written) copy_text(entry, SLOT_SIZE, kept);
    state.screen_mode = MODE_BROWSER;
    state.skin_browser_open = 0;
    draw_main_screen();
    if (!written) show_refused();
}

// Loads the selected skin; with `save`, also makes it the one loaded at the next start.
void use_selected_skin(bool save) {
    if (!picker_on_entry(state.skin_count)) return;
    const char* name = state.skin_files.at(state.picker_cursor);
    if (!load_skin(name)) {
        show_refused();
        return;
    }
    rebuild_main_screen();
    draw_main_screen();
    // The file just loaded, found from where the player is now: the directory the list was
    // made in may have moved or gone since.
    if (!save || !absolute_path(name, state.default_skin_path, sizeof state.default_skin_path)) return;
    write_memory_file();
    // Kept even when no track has played in this run: the marker makes the next start trust
    // the memory file that holds the choice.
    write_marker();
}
}  // namespace

void close_menu() {
    state.skin_browser_open = 0;
    state.screen_mode = MODE_BROWSER;
    state.playlist_browser_open = 0;
    restore_region(201, 53, 119, 119);
    state.keyboard_shown = 0;
    draw_main_screen();
}

void handle_options_button(int button) {
    // LEFT and RIGHT seek while held; their presses do nothing here.
    if (move_list(button, false)) return;
    switch (button) {
        case BUTTON_B:
            state.playlist_browser_open = 1;
            open_picker(state.playlist_count);
            draw_main_screen();
            break;
        case BUTTON_A:
            state.screen_mode = MODE_PLAYER_OPTIONS;
            draw_main_screen();
            break;
        case BUTTON_Y: open_search_entry(); break;
        case BUTTON_X: exit_to_launcher();
        case BUTTON_L: state.unlock_step = 1; break;
        case BUTTON_R:
            if (state.unlock_step == 1) lock_from_menu();
            break;
        case BUTTON_START:
            // A removal from a playlist whose own list is not the one shown (a search narrowed
            // it, or another directory is listed) could not be written: no question for it.
            if (state.playlist_loaded == 1 && state.playlist_intact == 0) {
                close_menu();
                show_refused();
                break;
            }
            // Shown with the next present; the renderer draws it again while the mode holds.
            reopen_font(18);
            restore_region(0, 34, 320, 40);
            draw_confirm_question();
            state.screen_mode = MODE_CONFIRM_DELETE;
            break;
        case BUTTON_SELECT: close_menu(); break;
        default: break;
    }
}

void handle_player_options_button(int button) {
    if (move_list(button, true)) return;
    switch (button) {
        case BUTTON_B:
            state.screen_setup = next_setting(state.screen_setup, 3);
            if (state.screen_setup == 1 || state.screen_setup == 2) state.idle_count = 0;
            draw_main_screen();
            break;
        case BUTTON_A:
            state.cpu_speed = next_setting(state.cpu_speed, 5);
            set_cpu_clock(cpu_speed_mhz(state.cpu_speed));
            draw_main_screen();
            break;
        case BUTTON_Y:
            state.screen_view = next_setting(state.screen_view, 2);
            draw_main_screen();
            break;
        case BUTTON_X:
            open_picker(state.skin_count);
            state.skin_browser_open = 1;
            draw_main_screen();
            break;
        case BUTTON_START:
            state.replay_gain = next_setting(state.replay_gain, REPLAY_GAIN_SETTINGS - 1);
            // The playing track is heard at its new level at once; the prepared one is planned again.
            if (state.music) music_set_gain(state.music, replay_gain_for(state.track_path));
            draw_main_screen();
            break;
        case BUTTON_SELECT: close_menu(); break;
        default: break;
    }
}

void handle_picker_button(int button) {
    switch (button) {
        case BUTTON_UP:
            if (state.picker_cursor == 0) state.picker_cursor = state.picker_count;
            if (state.picker_cursor > 0) --state.picker_cursor;
            draw_main_screen();
            return;
        case BUTTON_DOWN:
            if (state.picker_cursor < state.picker_count) ++state.picker_cursor;
            if (state.picker_cursor == state.picker_count) state.picker_cursor = 0;
            draw_main_screen();
            return;
        case BUTTON_SELECT: close_menu(); return;
        default: break;
    }
    if (state.skin_browser_open == 1) {
        if (button == BUTTON_B) use_selected_skin(false);
        if (button == BUTTON_A) use_selected_skin(true);
    } else if (state.playlist_browser_open == 1) {
        if (button == BUTTON_B && picker_on_entry(state.playlist_count)) {
            load_playlist();
            state.screen_mode = MODE_BROWSER;
            state.playlist_browser_open = 0;
            state.skin_browser_open = 0;
            draw_main_screen();
        }
        if (button == BUTTON_A) open_playlist_name_entry();
    }
}

void handle_confirm_button(int button) {
    if (move_list(button, true)) return;
    switch (button) {
        case BUTTON_Y: {
            char* entry = selected_song();
            if (!entry)
                back_to_browser();
            else if (state.playlist_loaded == 1)
                remove_from_playlist(entry);
            else
                delete_selected_file(entry);
            break;
        }
        case BUTTON_X: back_to_browser(); break;
        case BUTTON_SELECT: close_menu(); break;
        default: break;
    }
}
