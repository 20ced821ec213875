/*
 * Moves a cursor through a list of directories followed by music, and turns the main-screen
 * buttons into playback actions. The place is held in shared state: state.dir_cursor picks a
 * directory until it reaches state.dir_count, where the file part begins and state.file_cursor is
 * the index. Single presses come in through handle_browser_button, which offers them to move_list
 * first. Held keys take another path: hold_scroll reads state.gpio_word, so that word has to be
 * refreshed before each pass.
 */
#include "core/browser.h"

#include "core/state.h"
#include "library/playlist.h"
#include "library/scan.h"
#include "playback/play_clock.h"
#include "playback/sequence.h"
#include "screen/main_screen.h"

namespace {
constexpr int PAGE = 10;
// The step is already at its largest from a count of 17, so counting beyond this would change
// nothing.
constexpr int HOLD_MAX = 20;
constexpr int HOLD_SECOND_STEP = 8;
constexpr int HOLD_THIRD_STEP = 16;

// With an empty list "the last entry" is entry 0: no cursor ever reads -1.
int last_file() { return state.music_count > 0 ? state.music_count - 1 : 0; }
int last_dir() { return state.dir_count > 0 ? state.dir_count - 1 : 0; }

void back_to_top() {
    state.dir_cursor = 0;
    state.file_cursor = 0;
}

// Steps of one hold pass: one, two after 8 held passes, three after 16.
int hold_steps(int held) { return 1 + (held > HOLD_SECOND_STEP) + (held > HOLD_THIRD_STEP); }

bool file_part_has_entries() { return cursor_in_files() && state.music_count > 0; }

// Entering a directory can land straight in its file part, and the same press then goes on to
// resume or play there. If the cursor is on a directory after entering, the press ends with the
// new list.
void press_b() {
    state.skip_reseed = 1;
    if (!cursor_in_files()) {
        const bool entered = enter_directory(state.dir_names.at(state.dir_cursor));
        draw_main_screen();
        if (state.playlist_loaded == 1) state.leave_playlist = 1;
        if (!entered) {
            show_refused();
            return;
        }
        note_music_cut();
        // A directory without entries puts the cursor in its file part at once.
        if (!cursor_in_files()) return;
    }
    if (state.music_count == 0) return;
    if (state.playing == 0) {
        resume_by_b();
    } else {
        play_selected();
    }
}
}  // namespace

void list_up() {
    if (!cursor_in_files()) {
        if (state.dir_cursor == 0) {
            if (state.music_count == 0) {
                // One past the last directory, because the shared decrement below takes it back:
                // with 5 directories, 0 becomes 5, then 4.
                state.dir_cursor = state.dir_count;
            } else {
                // With 5 directories this is 6, and the decrement leaves 5: the file part, on its
                // last entry.
                state.dir_cursor = state.dir_count + 1;
                state.file_cursor = state.music_count - 1;
            }
        }
        if (state.dir_cursor > 0) --state.dir_cursor;
    } else if (state.file_cursor == 0) {
        state.dir_cursor = last_dir();
    } else {
        --state.file_cursor;
    }
    draw_main_screen();
}

void list_down() {
    if (!cursor_in_files()) {
        ++state.dir_cursor;
        // Without music there is no file part to step into, so the last directory wraps to the
        // first.
        if (state.music_count == 0 && state.dir_cursor == state.dir_count) state.dir_cursor = 0;
    } else {
        if (state.file_cursor < state.music_count) ++state.file_cursor;
        if (state.file_cursor >= state.music_count) back_to_top();
    }
    draw_main_screen();
}

void list_left() {
    if (!cursor_in_files()) {
        if (state.dir_cursor == 0) {
            state.file_cursor = last_file();
            // With 30 directories this gives 31, and the page step below lands on 21.
            state.dir_cursor = state.dir_count + 1;
        }
        // Never onto the parent entry: paging up stops at entry 1.
        state.dir_cursor = state.dir_cursor > PAGE ? state.dir_cursor - PAGE : 1;
    } else if (state.file_cursor == 0) {
        state.dir_cursor = last_dir();
    } else {
        state.file_cursor = state.file_cursor > PAGE ? state.file_cursor - PAGE : 0;
    }
    draw_main_screen();
}

void list_right() {
    if (!cursor_in_files()) {
        // Ten or fewer directories left means a jump to the file part, and the same press pages
        // the files too: with 12 directories and 40 songs, cursors 3 and 0 become 12 and 10.
        if (state.dir_count - state.dir_cursor <= PAGE) state.dir_cursor = state.dir_count;
    } else if (state.file_cursor == state.music_count) {
        back_to_top();
    }
    // With more than a page of directories left, only the file part moves.
    if (state.music_count - state.file_cursor <= PAGE) {
        state.file_cursor = last_file();
    } else {
        state.file_cursor += PAGE;
    }
    draw_main_screen();
}

void hold_scroll() {
    if (state.gpio_word & RAW_UP) {
        for (int n = hold_steps(state.up_hold); n > 0 && state.file_cursor > 0; --n) --state.file_cursor;
        if (state.music_count == 0) back_to_top();
        draw_main_screen();
        if (state.up_hold < HOLD_MAX) ++state.up_hold;
    } else {
        state.up_hold = 0;
    }
    if (state.gpio_word & RAW_DOWN) {
        if (cursor_in_files()) {
            // The bound is tested before each step, so a hold stops on the last entry where
            // list_down would wrap: with 20 songs, 18 goes to 19 and stays.
            for (int n = hold_steps(state.down_hold); n > 0 && state.file_cursor < state.music_count - 1; --n)
                ++state.file_cursor;
            if (state.music_count == 0 || state.file_cursor >= state.music_count) back_to_top();
            draw_main_screen();
            if (state.down_hold < HOLD_MAX) ++state.down_hold;
        }
    } else {
        state.down_hold = 0;
    }
}

bool move_list(int button, bool pages) {
    switch (button) {
        case BUTTON_UP: list_up(); return true;
        case BUTTON_DOWN: list_down(); return true;
        case BUTTON_LEFT:
            if (pages) list_left();
            return true;
        case BUTTON_RIGHT:
            if (pages) list_right();
            return true;
        default: return false;
    }
}

void handle_browser_button(int button) {
    if (move_list(button, true)) return;
    switch (button) {
        case BUTTON_B: press_b(); break;
        case BUTTON_A: stop_playback(); break;
        case BUTTON_X:
            if (state.stopped == 0) toggle_pause();
            break;
        case BUTTON_Y: toggle_shuffle(); break;
        case BUTTON_START: toggle_repeat(); break;
        case BUTTON_SELECT:
            state.screen_mode = MODE_OPTIONS;
            draw_main_screen();
            break;
        case BUTTON_L:
            // With the cursor on a directory, or no music listed, L and R do nothing.
            if (file_part_has_entries()) previous_track();
            break;
        case BUTTON_R:
            if (file_part_has_entries()) next_track();
            break;
        default: break;
    }
}
