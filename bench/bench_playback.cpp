// Playback: a second of music rendered by the engine in each format (decoding and conversion,
// the audio thread's work), a whole track start, the shuffle of a full list, and the memory
// file written at each start.
#include <SDL/SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/player_bench.h"
#include "core/startup.h"
#include "core/state.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "screen/skin.h"

namespace {

// A player with its screen, skin, audio device and a directory of two tracks.
struct Player {
    std::string dir;

    Player() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!start_program() || !load_skin(builtin_skin_path())) abort();
        if (Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512) != 0) abort();
        music_attach();
        char tmpl[] = "/tmp/vesperon-bench.XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        dir = tmpl;
        if (chdir(dir.c_str()) != 0 || !getcwd(state.cwd_buffer, sizeof state.cwd_buffer)) abort();
        join_path(state.memory_path, dir.c_str(), "memory.vesp");
        std::filesystem::copy_file(demo_track("Lanterns.mp3"), dir + "/typical.mp3");
    }
    ~Player() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

const Player& player() {
    static Player p;
    return p;
}

// One second of device output from a track, started again at its end.
void render_seconds(benchmark::State& s, const std::string& path) {
    Music* m = music_load(path.c_str());
    if (!m) {
        s.SkipWithError("the track did not load");
        return;
    }
    music_play(m);
    std::vector<uint8_t> out(MUSIC_RATE * 4);
    for (auto _ : s) {
        if (music_render(out.data(), static_cast<int>(out.size())) < static_cast<int>(out.size())) music_play(m);
    }
    music_free(m);
    s.counters["x_realtime"] = benchmark::Counter(static_cast<double>(s.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderSecondMp3(benchmark::State& s) { render_seconds(s, demo_track("Lanterns.mp3")); }
BENCHMARK(BM_RenderSecondMp3)->Unit(benchmark::kMillisecond);

void BM_RenderSecondOgg(benchmark::State& s) { render_seconds(s, demo_track("Low Tide.ogg")); }
BENCHMARK(BM_RenderSecondOgg)->Unit(benchmark::kMillisecond);

// A second of a 44.1 kHz stereo WAV as the device takes it: 86 callbacks of 512 frames at the
// volume the player starts with, below the maximum. The decoding is nearly free, so what is
// measured is the engine's own path (copies, volume, clearing): its CPU time per iteration,
// per second of audio, is the share of a core it takes (10 µs is 0.001%).
void BM_RenderSecondWavAtDeviceBuffers(benchmark::State& s) {
    static BenchDir dir;
    std::string path = dir.file("silence.wav");
    write_bytes(path, silent_wav(30, MUSIC_RATE, 2));
    Music* m = music_load(path.c_str());
    if (!m) {
        s.SkipWithError("the track did not load");
        return;
    }
    music_play(m);
    int before = music_volume(100);
    uint8_t out[512 * 4];
    for (auto _ : s) {
        for (int i = 0; i < MUSIC_RATE / 512; ++i)
            if (music_render(out, sizeof out) < static_cast<int>(sizeof out)) music_play(m);
    }
    music_volume(before);
    music_free(m);
}
BENCHMARK(BM_RenderSecondWavAtDeviceBuffers)->Unit(benchmark::kMicrosecond);

void start_named(benchmark::State& s, const char* name) {
    player();
    state.music_count = 0;
    state.music_files.append(state.music_count, name);
    for (auto _ : s) {
        state.file_cursor = 0;
        state.track_path = state.music_files.at(0);
        if (!start_track()) s.SkipWithError("the track did not start");
    }
    music_halt();
}

void BM_StartTrackTypical(benchmark::State& s) { start_named(s, "typical.mp3"); }
BENCHMARK(BM_StartTrackTypical)->Unit(benchmark::kMillisecond);

void BM_ShuffleFullList(benchmark::State& s) {
    state.music_count = 0;
    for (int i = 0; i < MUSIC_CAPACITY; ++i)
        state.music_files.append(state.music_count, ("track " + std::to_string(i) + ".mp3").c_str());
    srand(1);
    for (auto _ : s) shuffle_tracks();
}
BENCHMARK(BM_ShuffleFullList)->Unit(benchmark::kMicrosecond);

void BM_WriteMemoryFile(benchmark::State& s) {
    player();
    state.track_path = "typical.mp3";
    for (auto _ : s) write_memory_file();
}
BENCHMARK(BM_WriteMemoryFile)->Unit(benchmark::kMillisecond);
}  // namespace
