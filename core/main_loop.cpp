#include "core/main_loop.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "core/browser.h"
#include "core/command_line.h"
#include "core/files.h"
#include "core/lockup.h"
#include "core/menus.h"
#include "core/playlist_editor.h"
#include "core/remote_control.h"
#include "core/startup.h"
#include "core/state.h"
#include "core/text_entry.h"
#include "device/buttons.h"
#include "device/clock.h"
#include "device/registers.h"
#include "device/remote.h"
#include "library/pictures.h"
#include "library/playlist.h"
#include "library/scan.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/next_track.h"
#include "playback/position_file.h"
#include "playback/play_clock.h"
#include "playback/sequence.h"
#include "screen/main_screen.h"
#include "screen/skin.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
// A remembered directory that can no longer be read gives way to the directory the program
// started in, instead of ending the program at start.
void return_home_if_unreadable() {
    DIR* d = opendir(".");
    if (d) {
        closedir(d);
        return;
    }
    // When even that fails, the start-up scan reports it and ends the program.
    if (!*state.start_dir || chdir(state.start_dir) != 0) return;
    state.resume_dir[0] = '\0';  // the remembered track is not here: start idle
}

// A remembered sheet that cannot be loaded gives way to the built-in one; without even that
// there is nothing to draw with.
void load_start_skin() {
    if (load_skin(state.loaded_skin_path)) return;
    if (load_skin(builtin_skin_path())) return;
    fprintf(stderr, "vesperon: cannot load the built-in skin sheet %s\n", builtin_skin_path());
    exit(1);
}

void take_presses() {
    for (;;) {
        InputEvent e = poll_input();
        if (e.kind == InputKind::NONE) return;
        if (e.kind == InputKind::QUIT) exit_to_launcher();
        if (apply_press_rules(e.button)) dispatch_button(e.button);
    }
}
}  // namespace

void main_loop_start() {
    copy_text(state.loaded_skin_path, builtin_skin_path());
    state.track_path = "x";
    read_memory_file();
    keep_named_folder();

    load_start_skin();
    copy_text(state.default_skin_path, state.loaded_skin_path);

    state.file_cursor = 0;
    state.music_count = 0;
    state.dir_count = 0;
    state.dir_cursor = 0;
    state.skin_count = 0;
    return_home_if_unreadable();
    // A write cut short (a crash, a power loss) leaves its temporary file behind.
    remove_stale_writes_beside(state.memory_path);
    remove_stale_writes(".");
    scan_directory();
    if (state.playlist_loaded == 1) load_playlist();

    set_cpu_clock(cpu_speed_mhz(state.cpu_speed));

    state.clock_base = now_ms();
    state.sec_units = 0;

    // Cleared before any music can play: a resumed track that ends during the rest of the
    // start has its end kept for the first pass.
    state.music_finished = 0;
    open_audio_device();
    music_attach();
    music_volume(state.volume);
    // The engine keeps the hook until it is replaced, so registering it once here serves the
    // whole run; it is only ever called when a track plays to its end.
    music_hook_finished(end_of_music_hook);

    resume_at_start();
    play_named_song();
    if (state.shuffle == 1) draw_sprite(sprite::shuffle_lamp, 65, 221);

    open_button_device();
    forget_picture();

    draw_main_screen();
    draw_volume();
    note_music_cut();
    state.playing = 1;
    present_if_drawn();
}

void main_loop_pass() {
    if (state.music_finished == 1) advance_track();
    clock_tick();
    if (state.screen_mode == MODE_BROWSER) {
        read_buttons();
        hold_scroll();
    }
    if (state.screen_mode == MODE_OPTIONS) {
        read_buttons();
        seek_pass();
    } else {
        end_abandoned_seek();
    }
    if (clock_second()) lockup_second();
    ++state.loop_count;
    maybe_write_marker();
    write_pending_memory_file();
    write_position_file_each_minute();
    run_idle_timers(passes_elapsed());
    run_lcd_countdown();
    take_presses();
    remote_control_pass();
    plan_next_track();
    present_if_drawn();
    pace_loop();
}

void main_loop() {
    main_loop_start();
    // Offered once the player stands ready; the tests' passes run without the desktop's bus.
    open_remote();
    for (;;) main_loop_pass();
}

void dispatch_button(int button) {
    if (button == BUTTON_VOL_UP) {
        volume_up();
        return;
    }
    if (button == BUTTON_VOL_DOWN) {
        volume_down();
        return;
    }
    // The diagonals (1, 3, 5, 7) and the stick press (18 and above) have no handler.
    if (button < 0 || button > BUTTON_X || (button < BUTTON_START && button % 2 == 1)) return;
    switch (state.screen_mode) {
        case MODE_BROWSER: handle_browser_button(button); break;
        case MODE_OPTIONS: handle_options_button(button); break;
        case MODE_PICKER: handle_picker_button(button); break;
        case MODE_CONFIRM_DELETE: handle_confirm_button(button); break;
        case MODE_LOCKED: handle_locked_button(button); break;
        case MODE_PLAYER_OPTIONS: handle_player_options_button(button); break;
        case MODE_PLAYLIST_NAME:
        case MODE_SEARCH_ENTRY: handle_text_entry_button(button); break;
        case MODE_PLAYLIST_EDITOR: handle_editor_button(button); break;
        default: break;
    }
}

void rebuild_main_screen() {
    restore_region(0, 0, 320, 240);
    derive_skin_colours();
    draw_tag_texts();
    draw_volume();
    // The whole bottom panel comes back as the player stands: its status, clock and lamps.
    bool stopped = state.stopped == 1 && state.clock_stopped == 1;
    draw_sprite(stopped ? sprite::icon_stop : state.playing == 1 ? sprite::icon_play : sprite::icon_pause, 3, 193);
    draw_time_digits();
    if (state.repeat_track == 1) draw_sprite(sprite::repeat_lamp, 172, 214);
    draw_path_line();
    reopen_font(10);
    Rgb c = text_colour_rgb();
    draw_text_current(state.screen, state.bitrate_label, 6, 209, c.r, c.g, c.b);
    draw_number(state.screen, state.sample_rate / 1000, 48, 209, c.r, c.g, c.b);
    if (state.shuffle == 1) draw_sprite(sprite::shuffle_lamp, 65, 221);
}
