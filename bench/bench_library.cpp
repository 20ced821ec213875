// The music library over a full directory: scan and sort, a search that reads every tag, and
// the sort alone.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/startup.h"
#include "core/state.h"
#include "library/scan.h"
#include "library/search.h"
#include "screen/skin.h"

namespace {
constexpr int MUSIC_FILES = 2000;
constexpr int SUBDIRECTORIES = 256;
constexpr int OTHER_FILES = 300;

// The index follows exactly six random characters, so two names with the same ending can't
// collide: index 12 gives six characters, then "12", then the ending. The "- 1" keeps the array's
// closing zero byte out of the draw.
std::string random_name(std::mt19937& rng, int i, const char* ending) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-";
    std::string name;
    for (int c = 0; c < 6; ++c) name += letters[rng() % (sizeof letters - 1)];
    return name + std::to_string(i) + ending;
}

// An untagged-looking body and an ID3v1 block that no benchmark key matches.
std::string tagged_file(int i) {
    // Zeroed first, so the unused part of each field reads as empty. Each snprintf below may write
    // 30 bytes including its terminator, which keeps the title within bytes 3 to 32 and clear of
    // the artist at 33.
    char block[128] = {};
    memcpy(block, "TAG", 3);
    snprintf(block + 3, 30, "Title %d", i);
    snprintf(block + 33, 30, "Some Artist");
    snprintf(block + 63, 30, "Some Album");
    block[127] = 17;
    // The block is passed with its size because it holds zero bytes, at which a plain C string
    // would end. The file comes to 2048 + 128 = 2176 bytes, with the tag in the last 128, where
    // ID3v1 belongs.
    return std::string(2048, '\x55') + std::string(block, sizeof block);
}

void write(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The directory is made once, with SDL on its dummy drivers so that the path line is drawn
// as in the player, and removed when the program ends.
struct Library {
    std::string dir;
    std::vector<std::string> music;

    Library() {
        // SDL reads these variables when it initialises, so they must be set before start_program.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (start_program()) load_skin(builtin_skin_path());
        char tmpl[] = "/tmp/vesperon-bench.XXXXXX";
        if (!mkdtemp(tmpl)) abort();
        dir = tmpl;
        // The fixed seed gives the same names, in the same order, on every run, so timings can be
        // compared between runs.
        std::mt19937 rng(7);
        static const char* const endings[] = {".mp3", ".ogg", ".mod", ".wav"};
        for (int i = 0; i < MUSIC_FILES; ++i) {
            music.push_back(random_name(rng, i, endings[i % 4]));
            write(dir + "/" + music.back(), tagged_file(i));
        }
        for (int i = 0; i < SUBDIRECTORIES; ++i) mkdir((dir + "/" + random_name(rng, i, "")).c_str(), 0755);
        static const char* const others[] = {".txt", ".jpg", ".skin", ".m3u", ".nfo"};
        for (int i = 0; i < OTHER_FILES; ++i) write(dir + "/" + random_name(rng, i, others[i % 5]), "x");
        // The music list holds bare names without a directory, so they resolve only from here. The
        // stored path is absolute and still works for the removal at the end.
        if (chdir(dir.c_str()) != 0) abort();
    }
    ~Library() {
        // The error_code overload reports a failed removal instead of throwing out of a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    void set_music_list(const std::vector<std::string>& names) const {
        state.music_count = 0;
        for (const auto& n : names) state.music_files.append(state.music_count, n.c_str());
    }
};

const Library& library() {
    // Built on the first call, outside any timed loop, and shared by the benchmarks after that.
    static Library lib;
    return lib;
}

void BM_ScanAndSort(benchmark::State& s) {
    // Called for its side effects alone: the first call makes the files and changes into their
    // directory.
    library();
    for (auto _ : s) {
        scan_directory();
        benchmark::DoNotOptimize(state.music_count);
    }
    s.counters["music"] = state.music_count;
    s.counters["dirs"] = state.dir_count;
}
BENCHMARK(BM_ScanAndSort)->Unit(benchmark::kMillisecond);

void BM_SearchReadingEveryTag(benchmark::State& s) {
    const Library& lib = library();
    copy_text(state.entry_text, "no such words");
    int found = 0;
    for (auto _ : s) {
        s.PauseTiming();
        // Refilled with the clock stopped, so each pass searches all 2000 names whatever the
        // previous search left in the list.
        lib.set_music_list(lib.music);
        s.ResumeTiming();
        found = search_music();
        benchmark::DoNotOptimize(found);
    }
    s.counters["matches"] = found;
}
BENCHMARK(BM_SearchReadingEveryTag)->Unit(benchmark::kMillisecond);

void BM_SortMusic(benchmark::State& s) {
    const Library& lib = library();
    for (auto _ : s) {
        s.PauseTiming();
        // Restores the random creation order. Without it, the second and later passes would sort a
        // list that is already in order.
        lib.set_music_list(lib.music);
        s.ResumeTiming();
        sort_music();
        // Makes the compiler treat the sorted list in global memory as read, so its writes can't
        // be dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SortMusic)->Unit(benchmark::kMicrosecond);
}  // namespace
