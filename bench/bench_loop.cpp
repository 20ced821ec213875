// Start-up to the first presented frame, in-process: start_program and the main loop's start
// steps (memory file, skin, scan, audio, resume, the first draw, which ends with a present), in
// an empty directory, in one of 2000 music files, and resuming a track. Then one pass of the
// main loop while a track plays: an ordinary pass, and the pass in which a second goes by.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "bench/player_bench.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "core/state.h"
#include "device/clock.h"
#include "playback/engine/music.h"

namespace {
enum StartCase { EMPTY_DIRECTORY, FULL_DIRECTORY, RESUMING };
constexpr int FULL_DIRECTORY_FILES = 2000;

const BenchDir& start_dir(int kind) {
    static BenchDir dirs[3];
    static bool made[3] = {};
    const BenchDir& dir = dirs[kind];
    if (!made[kind]) {
        if (kind == FULL_DIRECTORY)
            for (const auto& name : music_names(FULL_DIRECTORY_FILES)) write_bytes(dir.file(name), "");
        if (kind == RESUMING) write_bytes(dir.file("silence.wav"), silent_wav(600, 8000, 1));
        made[kind] = true;
    }
    if (kind == RESUMING) write_resume_files(dir.path, "silence.wav");
    return dir;
}

// Everything start_program and the main loop's start open, closed again, and a fresh state. The
// program itself never closes its fonts; here each start would keep seven more files open.
void shut_down_player() {
    int rate, channels;
    Uint16 format;
    music_halt();
    music_free(state.music);
    state.music = nullptr;
    while (Mix_QuerySpec(&rate, &format, &channels)) Mix_CloseAudio();
    for (TTF_Font* font : {state.current_font, state.font_7, state.font_8, state.font_9, state.font_11,
                           state.font_12, state.font_14, state.font_18})
        if (font) TTF_CloseFont(font);
    while (TTF_WasInit()) TTF_Quit();
    if (state.skin) SDL_FreeSurface(state.skin);
    SDL_Quit();
    reset_player_state();
}

void start_in(const BenchDir& dir) {
    if (chdir(dir.path.c_str()) != 0 || !start_program()) abort();
    main_loop_start();
}

void BM_StartToFirstFrame(benchmark::State& s) {
    const int kind = static_cast<int>(s.range(0));
    ensure_player_started();
    for (auto _ : s) {
        s.PauseTiming();
        shut_down_player();
        const BenchDir& dir = start_dir(kind);
        s.ResumeTiming();
        start_in(dir);
    }
    static const char* const labels[] = {"empty directory", "2000 music files", "resuming a track"};
    s.SetLabel(labels[kind]);
    s.counters["music"] = state.music_count;
    s.counters["playing"] = state.music != nullptr;
    shut_down_player();
    ensure_player_started();
}
BENCHMARK(BM_StartToFirstFrame)
    ->Arg(EMPTY_DIRECTORY)
    ->Arg(FULL_DIRECTORY)
    ->Arg(RESUMING)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The player resumed a long silent track; the clock is the test clock, so the loop's own pace
// does not sleep and the passes can be timed alone.
void start_playing() {
    ensure_player_started();
    shut_down_player();
    start_in(start_dir(RESUMING));
    state.track_length = 245;  // as an MP3's length would be: the second draws the length too
    use_test_clock(now_ms());
}

void finish_playing() {
    use_real_clock();
    shut_down_player();
    ensure_player_started();
}

void BM_LoopPassNothingDue(benchmark::State& s) {
    start_playing();
    for (auto _ : s) main_loop_pass();
    finish_playing();
}
BENCHMARK(BM_LoopPassNothingDue)->Unit(benchmark::kMicrosecond);

void BM_LoopPassSecondGoesBy(benchmark::State& s) {
    start_playing();
    for (auto _ : s) {
        advance_test_clock(1000);
        main_loop_pass();
    }
    finish_playing();
}
BENCHMARK(BM_LoopPassSecondGoesBy)->Unit(benchmark::kMicrosecond);
}  // namespace
