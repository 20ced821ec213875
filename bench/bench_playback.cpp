// Playback: the frame-header scan at its step limit, a whole track start (typical file and the
// worst one for the scan), the shuffle of a full list, and the memory file written at each start.
#include <SDL/SDL_mixer.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/startup.h"
#include "core/state.h"
#include "playback/memory_file.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "screen/skin.h"
#include "playback/engine/music.h"

namespace {
// Every step of this pattern fails after reading four bytes (X, i, 0xFF, 0x00): the scan
// reads the most bytes it ever can before giving up.
std::vector<uint8_t> worst_scan_bytes() {
    std::vector<uint8_t> v;
    for (int i = 0; i < SCAN_STEP_LIMIT + 10; ++i) v.insert(v.end(), {'X', 'i', 0xFF, 0x00});
    return v;
}

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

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
        // A 128 kbps frame header at the start of 20 KB, and the scan's worst case.
        std::vector<uint8_t> typical(20000, 0);
        typical[0] = 0xFF;
        typical[1] = 0xFB;
        typical[2] = 0x90;
        write(dir + "/typical.mp3", typical);
        write(dir + "/worst.mp3", worst_scan_bytes());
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

void BM_FrameScanAtTheStepLimit(benchmark::State& s) {
    std::vector<uint8_t> bytes = worst_scan_bytes();
    for (auto _ : s) {
        FrameScan scan = scan_frame_header(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(scan.step_limit);
    }
    s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 4 * SCAN_STEP_LIMIT);
}
BENCHMARK(BM_FrameScanAtTheStepLimit)->Unit(benchmark::kMicrosecond);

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

void BM_StartTrackWorstScan(benchmark::State& s) { start_named(s, "worst.mp3"); }
BENCHMARK(BM_StartTrackWorstScan)->Unit(benchmark::kMillisecond);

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
