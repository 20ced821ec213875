// How the directory scan and sort grows with the number of music files (the full directory of
// the library benchmarks, with its subdirectories and other files, is BM_ScanAndSort).
#include <benchmark/benchmark.h>

#include <map>

#include "bench/player_bench.h"
#include "core/state.h"
#include "library/scan.h"

namespace {
void BM_ScanBySize(benchmark::State& s) {
    static std::map<int, BenchDir> dirs;
    const int files = static_cast<int>(s.range(0));
    ensure_player_started();
    if (!dirs.count(files)) {
        const BenchDir& made = dirs[files];
        for (const auto& name : music_names(files)) write_bytes(made.file(name), "");
    }
    dirs[files].enter();
    for (auto _ : s) scan_directory();
    if (state.music_count != files) s.SkipWithError("not every file was listed");
    s.SetComplexityN(files);
}
BENCHMARK(BM_ScanBySize)
    ->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}  // namespace
