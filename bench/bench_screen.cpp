// The main screen redrawn with a full list: in the list view, and in the picture view both as a
// plain redraw and after a change of track (the picture decoded and scaled again). Also its
// parts: one list line of text and one present.
#include <benchmark/benchmark.h>

#include "bench/player_bench.h"
#include "core/state.h"
#include "library/pictures.h"
#include "screen/main_screen.h"
#include "screen/status.h"
#include "screen/text.h"

namespace {
constexpr int LIST_SIZE = 2000;

// 2000 files and three directories, the cursor on the first file: ten file lines on screen.
const BenchDir& full_list() {
    static BenchDir dir;
    static bool made = false;
    ensure_player_started();
    dir.enter();
    if (!made) {
        write_bytes(dir.file("cover.jpg"), read_bytes(fixture("picture_600x600.jpg")));
        made = true;
    }
    list_pictures();
    state.dir_count = 0;
    for (const char* name : {"..", "Albums", "Live Recordings"}) state.dir_names.append(state.dir_count, name);
    set_music_list(music_names(LIST_SIZE));
    state.dir_cursor = state.dir_count;
    state.file_cursor = 0;
    state.track_path = state.music_files.at(0);
    forget_picture();
    state.playlist_loaded = 0;
    state.screen_mode = MODE_BROWSER;
    state.keyboard_shown = 0;
    state.lcd_is_off = 0;
    state.track_length = 245;
    return dir;
}

void BM_DrawMainScreen_ListView(benchmark::State& s) {
    full_list();
    state.screen_view = 0;
    for (auto _ : s) draw_main_screen();
    s.counters["lines"] = 10;
}
BENCHMARK(BM_DrawMainScreen_ListView)->Unit(benchmark::kMicrosecond);

void BM_DrawMainScreen_PictureView(benchmark::State& s) {
    full_list();
    state.screen_view = 2;
    draw_main_screen();  // the picture is chosen, decoded and scaled once per track
    for (auto _ : s) draw_main_screen();
    s.counters["picture_state"] = state.picture_state;
}
BENCHMARK(BM_DrawMainScreen_PictureView)->Unit(benchmark::kMicrosecond);

void BM_DrawMainScreen_PictureViewNewTrack(benchmark::State& s) {
    full_list();
    state.screen_view = 2;
    for (auto _ : s) {
        forget_picture();  // as after a change of track
        draw_main_screen();
    }
    s.counters["picture_state"] = state.picture_state;
}
BENCHMARK(BM_DrawMainScreen_PictureViewNewTrack)->Unit(benchmark::kMicrosecond);

void BM_DrawOneListLine(benchmark::State& s) {
    full_list();
    Rgb c = list_colour_rgb();
    for (auto _ : s) draw_text_14(state.screen, state.music_files.at(1), 4, 36, c.r, c.g, c.b);
}
BENCHMARK(BM_DrawOneListLine)->Unit(benchmark::kMicrosecond);

void BM_PresentScreen(benchmark::State& s) {
    full_list();
    for (auto _ : s) present_screen();
}
BENCHMARK(BM_PresentScreen)->Unit(benchmark::kMicrosecond);
}  // namespace
