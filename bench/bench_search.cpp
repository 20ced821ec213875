// The music search by the length of the list, over files without a tag and over tagged files,
// with a key that matches no name and no tag: every entry costs its file read.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/player_bench.h"
#include "core/state.h"
#include "library/search.h"

namespace {
constexpr int MOST_FILES = 2000;
constexpr size_t BODY_SIZE = 4096;

struct SearchDir {
    BenchDir dir;
    std::vector<std::string> names = music_names(MOST_FILES);

    explicit SearchDir(bool tagged) {
        for (int i = 0; i < MOST_FILES; ++i) {
            std::string bytes(BODY_SIZE, '\x55');
            if (tagged) bytes += id3v1_block("Title " + std::to_string(i), "Some Artist", "Some Album");
            write_bytes(dir.file(names[i]), bytes);
        }
    }
};

void search(benchmark::State& s, const SearchDir& files) {
    ensure_player_started();
    files.dir.enter();
    std::vector<std::string> list(files.names.begin(), files.names.begin() + s.range(0));
    copy_text(state.entry_text, "no such words");
    int found = 0;
    for (auto _ : s) {
        s.PauseTiming();
        set_music_list(list);
        s.ResumeTiming();
        found = search_music();
    }
    if (found != 0) s.SkipWithError("the key matched");
    s.SetComplexityN(s.range(0));
}

void BM_SearchUntagged(benchmark::State& s) {
    static SearchDir files(false);
    search(s, files);
}
BENCHMARK(BM_SearchUntagged)
    ->Arg(250)->Arg(500)->Arg(1000)->Arg(MOST_FILES)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_SearchTagged(benchmark::State& s) {
    static SearchDir files(true);
    search(s, files);
}
BENCHMARK(BM_SearchTagged)
    ->Arg(250)->Arg(500)->Arg(1000)->Arg(MOST_FILES)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}  // namespace
