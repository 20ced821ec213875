// Track paths by size: a track start for a real MP3 with and without a large ID3v2 tag in
// front, and for a WAV; the shuffle by the length of the list.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/player_bench.h"
#include "core/state.h"
#include "playback/engine/music.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "tests/make_pictures.h"

namespace {
// The values are the benchmark's arguments and index the names array in BM_StartTrackByKind, so
// both must keep the same order.
enum TrackCase { PLAIN_MP3, BEHIND_LARGE_TAG, PLAIN_WAV };
constexpr size_t LARGE_TAG_SIZE = 1 << 20;

const BenchDir& track_files() {
    static BenchDir dir;
    static bool made = false;
    if (!made) {
        std::string mp3 = read_bytes(fixture("tagged128.mp3"));
        write_bytes(dir.file("plain.mp3"), mp3);
        // The same MP3 bytes follow the tag, so the difference from plain.mp3 is the cost of
        // getting past the tag.
        write_bytes(dir.file("behind_tag.mp3"), id3v2_cover_tag(read_bytes(fixture("picture_600x600.jpg")), LARGE_TAG_SIZE) + mp3);
        write_bytes(dir.file("silent.wav"), silent_wav(2, 44100, 2));
        made = true;
    }
    return dir;
}

void BM_StartTrackByKind(benchmark::State& s) {
    static const char* const names[] = {"plain.mp3", "behind_tag.mp3", "silent.wav"};
    const char* name = names[s.range(0)];
    ensure_player_started();
    // Must come after ensure_player_started, which changes into its own directory when it has to
    // start the player.
    track_files().enter();
    set_music_list({name});
    state.screen_mode = MODE_BROWSER;
    for (auto _ : s) {
        // Cursor and path are set again so that each pass starts the same track, whatever the last
        // start changed.
        state.file_cursor = 0;
        state.track_path = state.music_files.at(0);
        start_track();
    }
    if (!state.music) s.SkipWithError("the track did not load");
    s.SetLabel(name);
    // SkipWithError doesn't leave the function, so a null track still reaches this line and needs
    // the check.
    s.counters["kbps"] = state.music ? music_info(state.music).bitrate_kbps : 0;
    s.counters["length_s"] = state.track_length;
}
BENCHMARK(BM_StartTrackByKind)
    ->Arg(PLAIN_MP3)->Arg(BEHIND_LARGE_TAG)->Arg(PLAIN_WAV)->Unit(benchmark::kMillisecond);

void BM_ShuffleBySize(benchmark::State& s) {
    ensure_player_started();
    // Filled once only: each pass shuffles the order that the previous one left.
    set_music_list(music_names(static_cast<int>(s.range(0))));
    for (auto _ : s) {
        shuffle_tracks();
        benchmark::ClobberMemory();
    }
    // Gives the list length to the library, which fits the times for 250 to 2000 names to a
    // straight line.
    s.SetComplexityN(s.range(0));
}
BENCHMARK(BM_ShuffleBySize)
    ->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

}  // namespace
