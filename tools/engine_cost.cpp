// What the music engine costs per second of audio, format by format, beside libmad decoding the
// same 128 kbps MP3 alone in the same run: CPU time of this thread (under qemu-user, the
// emulated CPU's) and the heap the engine holds at its peak while it plays. No device is
// opened: the engine renders into memory through music_render, as the audio callback would,
// at a volume below the maximum so that the volume pass runs too.
//
//   engine_cost <media-dir> [seconds]
//
// Last, the whole player as it plays the MP3: the program started as the tests start it (the
// register window in memory, the button word injected, the clock driven), the track chosen with
// B, the engine rendering the device's 512-frame buffers and one main-loop pass after each, the
// clock moved by the frames rendered, so that every second the digits, the progress knob and the
// frame presented are drawn as they are while playing.
//
// bench/engine_cost.sh makes the media and runs it; it prints figures, never a verdict by exit
// status.
#include <SDL/SDL.h>
#include <mad.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/startup.h"
#include "core/state.h"
#include "device/buttons.h"
#include "device/clock.h"
#include "device/registers.h"
#include "library/picture_decode.h"
#include "library/tags.h"
#include "playback/engine/music.h"
#include "tests/make_pictures.h"

// Every allocation of the process passes through here, so that the heap the engine and its
// libraries hold can be followed to its peak. A sanitizer build keeps its own allocator.
#ifndef __SANITIZE_ADDRESS__
namespace {
// Word-sized, so that a 32-bit ARM needs no atomics library.
std::atomic<long> heap_live{0};
std::atomic<long> heap_peak{0};

void* counted(void* p) {
    if (!p) return p;
    long now = heap_live += static_cast<long>(malloc_usable_size(p));
    long peak = heap_peak.load(std::memory_order_relaxed);
    while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (p) heap_live -= static_cast<long>(malloc_usable_size(p));
}
}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n) { return counted(__libc_malloc(n)); }
void* calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void* memalign(size_t align, size_t n) { return counted(__libc_memalign(align, n)); }
void* aligned_alloc(size_t align, size_t n) { return memalign(align, n); }
void* valloc(size_t n) { return memalign(4096, n); }
void free(void* p) {
    uncounted(p);
    __libc_free(p);
}
void* realloc(void* p, size_t n) {
    size_t before = p ? malloc_usable_size(p) : 0;
    void* q = __libc_realloc(p, n);
    if (!q) return q;  // p is untouched, or was freed by a zero size
    heap_live -= static_cast<long>(before);
    return counted(q);
}
int posix_memalign(void** out, size_t align, size_t n) {
    void* p = memalign(align, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}
}

namespace {
constexpr bool HEAP_COUNTED = true;
// Starts a new peak from what is held now; returns what is held now.
long long heap_mark() {
    long now = heap_live.load();
    heap_peak = now;
    return now;
}
long long heap_peak_since(long long mark) { return heap_peak.load() - mark; }
void heap_set_peak(long long bytes) { heap_peak = static_cast<long>(bytes); }
}  // namespace
#else
namespace {
constexpr bool HEAP_COUNTED = false;
long long heap_mark() { return 0; }
long long heap_peak_since(long long) { return 0; }
void heap_set_peak(long long) {}
}  // namespace
#endif

namespace {
// Bytes the device asks for at a time: 512 frames, the buffer the player opens.
constexpr int DEVICE_BYTES = 512 * 4;
constexpr int VOLUME = 100;
constexpr size_t MEMORY_BUDGET = 24u << 20;
// The player's own limits for a cover inside a music file and for its picture box.
constexpr size_t EMBEDDED_PICTURE_LIMIT = 16u << 20;
constexpr int BOX_SIZE = 150;

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// libmad's 28-bit fixed point to 16-bit samples, rounded and clipped.
int16_t to_s16(mad_fixed_t s) {
    s += 1L << (MAD_F_FRACBITS - 16);
    s = std::min<mad_fixed_t>(std::max<mad_fixed_t>(s, -MAD_F_ONE), MAD_F_ONE - 1);
    return static_cast<int16_t>(s >> (MAD_F_FRACBITS + 1 - 16));
}

// libmad alone: the MP3 read in 16 KB pieces, decoded and turned into 16-bit interleaved samples
// until `seconds` of audio are made. CPU seconds spent; 0 when the file gives no audio.
double libmad_seconds(const std::string& path, double seconds) {
    double start = thread_cpu_seconds();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    static unsigned char in[16384 + MAD_BUFFER_GUARD];
    static int16_t out[1152 * 2];
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    long long wanted = 0, made = 0;
    bool at_end = false;
    while (wanted == 0 || made < wanted) {
        if (!stream.buffer || stream.error == MAD_ERROR_BUFLEN) {
            if (at_end) break;
            size_t kept = stream.next_frame ? static_cast<size_t>(stream.bufend - stream.next_frame) : 0;
            memmove(in, stream.next_frame ? stream.next_frame : in, kept);
            size_t got = fread(in + kept, 1, sizeof in - MAD_BUFFER_GUARD - kept, f);
            if (got == 0) {
                at_end = true;
                memset(in + kept, 0, MAD_BUFFER_GUARD);
                got = MAD_BUFFER_GUARD;
            }
            mad_stream_buffer(&stream, in, kept + got);
            stream.error = MAD_ERROR_NONE;
        }
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error) || stream.error == MAD_ERROR_BUFLEN) continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        if (wanted == 0) wanted = static_cast<long long>(seconds * synth.pcm.samplerate);
        const mad_pcm& pcm = synth.pcm;
        for (int i = 0; i < pcm.length; ++i) {
            out[2 * i] = to_s16(pcm.samples[0][i]);
            out[2 * i + 1] = to_s16(pcm.samples[pcm.channels - 1][i]);
        }
        made += pcm.length;
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    fclose(f);
    // Keeps the conversion from being optimised away.
    if (out[0] == 12345 && out[1] == -12345) fputc(' ', stderr);
    return made > 0 ? thread_cpu_seconds() - start : 0;
}

struct Cost {
    bool loaded = false;
    double cpu = 0;          // seconds, loading included
    double audio = 0;        // seconds of audio made
    long long heap = 0;      // peak bytes held from the load to the free
    double cover_cpu = 0;    // the cover's read and decode, when asked
    long long cover_heap = 0;  // peak bytes held while the cover was read and decoded beside the music
};

// The player's path for a cover inside the playing file: read whole, decoded at the smallest
// scale that still fills the picture box, kept until it is zoomed.
void decode_cover(const std::string& path, Cost* cost, long long mark) {
    long long before = heap_mark();
    double start = thread_cpu_seconds();
    std::vector<uint8_t> bytes;
    SDL_Surface* picture = nullptr;
    if (read_embedded_picture(path.c_str(), &bytes, EMBEDDED_PICTURE_LIMIT))
        picture = decode_picture_bytes(bytes.data(), bytes.size(), BOX_SIZE);
    if (!picture) fprintf(stderr, "the cover inside %s was not decoded\n", path.c_str());
    long long peak = heap_peak_since(before);
    SDL_FreeSurface(picture);
    cost->cover_cpu = thread_cpu_seconds() - start;
    cost->cover_heap = before - mark + peak;
}

// The engine's whole path for `seconds` of audio, the track started again at its end; with
// `cover`, the cover decoded half way through; `gain`, the track's loudness gain.
Cost engine_seconds(const std::string& path, double seconds, bool cover, int32_t gain = MUSIC_UNITY_GAIN) {
    Cost cost;
    static uint8_t out[DEVICE_BYTES];
    long long mark = heap_mark();
    double start = thread_cpu_seconds();
    Music* m = music_load(path.c_str());
    music_set_gain(m, gain);
    if (!m || music_play(m) != 0) {
        music_free(m);
        return cost;
    }
    cost.loaded = true;
    music_volume(VOLUME);
    long long wanted = static_cast<long long>(seconds * MUSIC_RATE);
    long long made = 0;
    bool covered = !cover;
    for (int empty = 0; made < wanted && empty < 2;) {
        if (!covered && made >= wanted / 2) {
            double paused_at = thread_cpu_seconds();
            long long engine_peak = heap_peak_since(mark);
            decode_cover(path, &cost, mark);
            heap_set_peak(mark + engine_peak);
            start += thread_cpu_seconds() - paused_at;
            covered = true;
        }
        int bytes = music_render(out, DEVICE_BYTES);
        made += bytes / 4;
        if (bytes < DEVICE_BYTES) {
            empty = bytes == 0 ? empty + 1 : 0;
            music_play(m);
        }
    }
    cost.cpu = thread_cpu_seconds() - start;
    cost.audio = static_cast<double>(made) / MUSIC_RATE;
    cost.heap = heap_peak_since(mark);
    music_free(m);
    return cost;
}

// The track with a camera-sized cover in an ID3v2 tag in front of it, made once.
std::string with_cover(const std::string& dir, const std::string& mp3) {
    std::string path = dir + "/cover.mp3";
    if (FILE* f = fopen(path.c_str(), "rb")) {
        fclose(f);
        return path;
    }
    std::string tag = id3v2_cover_tag(make_jpeg(4000, 3000, JpegKind::NOISY));
    FILE* in = fopen(mp3.c_str(), "rb");
    FILE* out = fopen(path.c_str(), "wb");
    bool ok = in && out && fwrite(tag.data(), 1, tag.size(), out) == tag.size();
    char buf[65536];
    for (size_t n; ok && in && (n = fread(buf, 1, sizeof buf, in)) > 0;) ok = fwrite(buf, 1, n, out) == n;
    if (in) fclose(in);
    if (out && fclose(out) != 0) ok = false;
    if (!ok) fprintf(stderr, "could not write %s\n", path.c_str());
    printf("cover.mp3: a 4000x3000 JPEG cover of %zu bytes in its ID3v2 tag\n", tag.size());
    return path;
}

// A resume ten seconds before the end of an hour of MP3, as every start makes one: the load, the
// search for the frame and the first second rendered. CPU seconds; 0 when it could not be made.
double resume_near_end_seconds(const std::string& path) {
    static uint8_t out[DEVICE_BYTES];
    double start = thread_cpu_seconds();
    Music* m = music_load(path.c_str());
    double length = m ? static_cast<double>(music_info(m).length_ms) / 1000.0 : 0;
    bool resumed = m && length > 10 && music_play_from(m, length - 10) == 0;
    for (long long made = 0; resumed && made < MUSIC_RATE;) {
        int bytes = music_render(out, DEVICE_BYTES);
        if (bytes == 0) break;
        made += bytes / 4;
    }
    music_free(m);
    return resumed ? thread_cpu_seconds() - start : 0;
}

// The player's passes while it plays, beside the engine's renders between them.
struct PlayerCost {
    bool played = false;
    double render_cpu = 0;   // the engine's renders
    double pass_cpu = 0;     // the main loop's passes
    double audio = 0;        // seconds of audio rendered
    int passes = 0;
    int seconds_drawn = 0;   // passes in which the clock's second changed
    double second_pass_cpu = 0;  // those passes alone
};

// Stands in for the console's register window: nothing here may reach /dev/mem, least of all
// under emulation on another machine.
alignas(8) uint8_t register_memory[REGISTER_WINDOW_SIZE];

// The whole player playing `mp3` for `seconds`, in a working directory of its own under `dir`.
PlayerCost player_seconds(const std::string& dir, const std::string& mp3, double seconds) {
    PlayerCost cost;
    std::string home = dir + "/player";
    std::string track = home + "/music.mp3";
    if ((mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) || (link(mp3.c_str(), track.c_str()) != 0 && errno != EEXIST) ||
        chdir(home.c_str()) != 0)
        return cost;
    inject_button_word(0);
    use_test_clock(1000);
    if (!start_program()) return cost;
    main_loop_start();
    for (int i = 0; i < state.music_count; ++i)
        if (strcmp(state.music_files.at(i), "music.mp3") == 0) {
            state.dir_cursor = state.dir_count;
            state.file_cursor = i;
        }
    dispatch_button(BUTTON_B);
    if (!state.music) return cost;
    // The device's own thread stays out: the renders below stand in for its callback.
    SDL_PauseAudio(1);
    main_loop_pass();
    cost.played = true;

    static uint8_t out[DEVICE_BYTES];
    long long wanted = static_cast<long long>(seconds * MUSIC_RATE), made = 0;
    uint32_t clock_ms = 0;
    while (made < wanted) {
        double start = thread_cpu_seconds();
        int bytes = music_render(out, DEVICE_BYTES);
        double rendered = thread_cpu_seconds();
        if (bytes < DEVICE_BYTES) break;
        made += bytes / 4;
        uint32_t due_ms = static_cast<uint32_t>(made * 1000 / MUSIC_RATE);
        advance_test_clock(due_ms - clock_ms);
        clock_ms = due_ms;
        int position = state.position;
        main_loop_pass();
        double passed = thread_cpu_seconds();
        cost.render_cpu += rendered - start;
        cost.pass_cpu += passed - rendered;
        ++cost.passes;
        if (state.position != position) {
            ++cost.seconds_drawn;
            cost.second_pass_cpu += passed - rendered;
        }
    }
    cost.audio = static_cast<double>(made) / MUSIC_RATE;
    return cost;
}

long vm_hwm_kb() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    fclose(f);
    return kb;
}

struct Track {
    const char* label;
    const char* file;
    double budget;  // largest ratio to libmad, 0 for none
    bool cover;
    int32_t gain = MUSIC_UNITY_GAIN;
};

// A ReplayGain of -6.5 dB, about what a loud master of today is given.
constexpr int32_t REPLAY_GAIN = 31000;

const Track TRACKS[] = {
    {"MP3 128 kbps 44.1 kHz", "music.mp3", 1.5, false},
    {"MP3 128 kbps 44.1 kHz, ReplayGain on", "music.mp3", 1.5, false, REPLAY_GAIN},
    {"Ogg Vorbis q4 44.1 kHz", "music.ogg", 2.0, false},
    {"MP3 128 kbps 48 kHz", "music48.mp3", 2.5, false},
    {"FLAC 48 kHz", "music48.flac", 2.5, false},
    {"FLAC 48 kHz, ReplayGain on", "music48.flac", 2.5, false, REPLAY_GAIN},
    {"FLAC 44.1 kHz", "music.flac", 1.0, false},
    {"WAV 44.1 kHz", "music.wav", 1.0, false},
    {"module (ProTracker .mod)", "module.mod", 1.0, false},
    {"AAC-LC 128 kbps 44.1 kHz (M4A)", "music.m4a", 2.0, false},
    {"ALAC 44.1 kHz (M4A)", "alac.m4a", 1.5, false},
    {"MP3 with a 4000x3000 cover", "cover.mp3", 0, true},
};
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: engine_cost <media-dir> [seconds]\n");
        return 2;
    }
    use_register_memory(register_memory);
    std::string dir = argv[1];
    double seconds = argc > 2 ? atof(argv[2]) : 30.0;
    if (seconds <= 0) seconds = 30.0;
    std::string mp3 = dir + "/music.mp3";
    with_cover(dir, mp3);

    // Under emulation the first run of any code also pays for translating it, which a real CPU
    // never does, and the first track of a library would carry it alone (a module's load alone
    // tries every format the module library knows). Each path plays a second untimed first; its
    // heap peak still counts, for what a library keeps from its first use.
    libmad_seconds(mp3, 1.0);
    std::vector<long long> first_heap;
    for (const Track& t : TRACKS) first_heap.push_back(engine_seconds(dir + "/" + t.file, 1.0, false, t.gain).heap);

    // The reference before and after the rest, so that a change in the machine's speed during
    // the run shows as a difference between the two.
    double mad_before = libmad_seconds(mp3, seconds);
    std::vector<Cost> costs;
    for (size_t i = 0; i < std::size(TRACKS); ++i) {
        costs.push_back(engine_seconds(dir + "/" + TRACKS[i].file, seconds, TRACKS[i].cover, TRACKS[i].gain));
        costs.back().heap = std::max(costs.back().heap, first_heap[i]);
    }
    double resume = resume_near_end_seconds(dir + "/hour.mp3");
    // Two thirds of the track, so that it does not end inside the measure.
    PlayerCost player = player_seconds(dir, mp3, seconds * 2 / 3);
    double mad_after = libmad_seconds(mp3, seconds);
    double mad = (mad_before + mad_after) / 2;
    if (mad <= 0) {
        fprintf(stderr, "libmad decoded nothing from %s\n", mp3.c_str());
        return 1;
    }

    printf("%.0f s of each through the engine (decode, resample, volume %d of %d), %d-byte renders:\n", seconds,
           VOLUME, MUSIC_MAX_VOLUME, DEVICE_BYTES);
    printf("| track | CPU s | CPU per s of audio | / libmad | budget | engine heap peak kB |\n");
    printf("|---|---:|---:|---:|---|---:|\n");
    printf("| libmad alone, the 128 kbps MP3 (%.3f s, then %.3f s) | %.3f | %.3f%% | 1 | reference | - |\n",
           mad_before, mad_after, mad, 100 * mad / seconds);
    for (size_t i = 0; i < costs.size(); ++i) {
        const Track& t = TRACKS[i];
        const Cost& c = costs[i];
        if (!c.loaded) {
            printf("| %s | did not load | | | | |\n", t.label);
            continue;
        }
        double per_second = c.cpu / c.audio;
        double ratio = per_second / (mad / seconds);
        char budget[64] = "-";
        if (t.budget > 0) snprintf(budget, sizeof budget, "<= %.1fx: %s", t.budget, ratio <= t.budget ? "within" : "OVER");
        printf("| %s | %.3f | %.3f%% | %.2f | %s | %lld |\n", t.label, c.cpu, 100 * per_second, ratio, budget,
               HEAP_COUNTED ? c.heap / 1024 : -1);
    }
    if (player.played && player.audio > 0) {
        double per_second = (player.render_cpu + player.pass_cpu) / player.audio;
        double ratio = per_second / (mad / seconds);
        printf("| the whole player playing the 128 kbps MP3: engine and main loop | %.3f | %.3f%% | %.2f | <= 1.5x: %s | - |\n",
               player.render_cpu + player.pass_cpu, 100 * per_second, ratio, ratio <= 1.5 ? "within" : "OVER");
    } else {
        printf("| the whole player playing the 128 kbps MP3: engine and main loop | did not play | | | | |\n");
    }
    for (size_t i = 0; i < costs.size(); ++i) {
        if (!TRACKS[i].cover || !costs[i].loaded) continue;
        const Cost& c = costs[i];
        printf("\nThe cover inside %s, read and decoded for the picture box while the track plays: %.3f s of CPU;\n"
               "heap held at its peak, the engine's included: %lld kB (engine alone %lld kB; budget for the whole\n"
               "player < %zu kB: %s).\n",
               TRACKS[i].file, c.cover_cpu, c.cover_heap / 1024, c.heap / 1024, MEMORY_BUDGET / 1024,
               c.cover_heap < static_cast<long long>(MEMORY_BUDGET) ? "within" : "OVER");
    }
    printf("\nA resume 10 s before the end of an hour of 128 kbps MP3 (load, frame found, a second rendered):\n"
           "%.3f s of CPU, beside %.3f s for a second through libmad alone.\n",
           resume, mad / seconds);
    if (player.played && player.passes > 0 && player.seconds_drawn > 0) {
        int plain = player.passes - player.seconds_drawn;
        printf("\nThe whole player, %.1f s of the MP3: the engine's renders %.3f s of CPU, %d main-loop passes (one per\n"
               "512-frame buffer) %.3f s; each of the %d passes that drew a second (digits, progress knob, presented)\n"
               "%.3f ms; every other pass %.1f us.\n",
               player.audio, player.render_cpu, player.passes, player.pass_cpu, player.seconds_drawn,
               1000 * player.second_pass_cpu / player.seconds_drawn,
               plain > 0 ? 1e6 * (player.pass_cpu - player.second_pass_cpu) / plain : 0.0);
    }
    if (!HEAP_COUNTED) printf("(heap not counted: a sanitizer keeps its own allocator)\n");
    printf("Peak resident memory of this process (VmHWM; under qemu-user the emulator's own): %ld kB\n", vm_hwm_kb());
    return 0;
}
