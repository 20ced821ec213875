// A 4000x3000 cover, as cameras and record shops make them, in JPEG and in PNG: decoded at a
// reduced scale and zoomed to the picture box, against decoding it whole through SDL_image
// first (how the picture finder loaded pictures before). Each also reports the peak resident
// memory that one decode adds, measured in a child process.
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <SDL/SDL_rotozoom.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bench/player_bench.h"
#include "library/picture_decode.h"
#include "tests/make_pictures.h"

namespace {
constexpr int BOX = 150;

// Photo-like grain in both, so that neither compresses to almost nothing.
const std::string& large_cover(bool png) {
    static BenchDir dir;
    static std::string paths[2];
    std::string& path = paths[png];
    if (path.empty()) {
        path = dir.file(png ? "cover.png" : "cover.jpg");
        write_bytes(path, png ? make_png(4000, 3000, PngKind::NOISY) : make_jpeg(4000, 3000, JpegKind::NOISY));
    }
    return path;
}

// Decodes and zooms the picture to the box width, as the picture finder does.
SDL_Surface* decode_scaled(const char* path) { return decode_picture_file(path, BOX); }

SDL_Surface* decode_whole(const char* path) { return IMG_Load(path); }

SDL_Surface* to_box(SDL_Surface* picture) {
    if (!picture || picture->w <= BOX) return picture;
    float zoom = static_cast<float>(150.01 / picture->w);
    SDL_Surface* scaled = rotozoomSurfaceXY(picture, 0.0, zoom, zoom, SMOOTHING_ON);
    SDL_FreeSurface(picture);
    return scaled;
}

long max_rss_kb_of_child(SDL_Surface* (*decode)(const char*), const char* path) {
    pid_t pid = fork();
    if (pid == 0) {
        if (decode) SDL_FreeSurface(to_box(decode(path)));
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    return usage.ru_maxrss;
}

void run(benchmark::State& s, SDL_Surface* (*decode)(const char*), bool png) {
    ensure_player_started();
    const char* path = large_cover(png).c_str();
    int width = 0;
    for (auto _ : s) {
        SDL_Surface* shown = to_box(decode(path));
        width = shown ? shown->w : 0;
        SDL_FreeSurface(shown);
    }
    s.counters["shown_width"] = width;
    s.counters["peak_added_MB"] =
        (max_rss_kb_of_child(decode, path) - max_rss_kb_of_child(nullptr, path)) / 1024.0;
}

void BM_Cover4000x3000_DecodedAtItsScale(benchmark::State& s) { run(s, decode_scaled, false); }
BENCHMARK(BM_Cover4000x3000_DecodedAtItsScale)->Unit(benchmark::kMillisecond);

void BM_Cover4000x3000_DecodedWholeBySdlImage(benchmark::State& s) { run(s, decode_whole, false); }
BENCHMARK(BM_Cover4000x3000_DecodedWholeBySdlImage)->Unit(benchmark::kMillisecond);

void BM_PngCover4000x3000_ReducedWhileRead(benchmark::State& s) { run(s, decode_scaled, true); }
BENCHMARK(BM_PngCover4000x3000_ReducedWhileRead)->Unit(benchmark::kMillisecond);

void BM_PngCover4000x3000_DecodedWholeBySdlImage(benchmark::State& s) { run(s, decode_whole, true); }
BENCHMARK(BM_PngCover4000x3000_DecodedWholeBySdlImage)->Unit(benchmark::kMillisecond);
}  // namespace
