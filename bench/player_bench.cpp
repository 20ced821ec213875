/*
 * Shared ground for the benchmarks: a running player on dummy SDL drivers, temporary directories,
 * and generated or fixture files to fill them. A benchmark normally starts the player first, then
 * enters its own directory, then sets the music list, because starting the player may itself
 * change directory. Entering a directory moves both the process and the paths in the global state,
 * which the player code and the benchmarks share. Failures in setting up directories or opening
 * files abort the program, so no timing is taken over missing input.
 */
#include "bench/player_bench.h"

#include <SDL/SDL_mixer.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/startup.h"
#include "core/state.h"
#include "playback/engine/music.h"
#include "screen/skin.h"

namespace {
std::string source_root() {
    // Cuts the compiled-in path at its last "/bench/", so "/src/bench/player_bench.cpp" gives
    // "/src". The build should pass an absolute path, since the benchmarks change directory before
    // they read fixtures.
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/bench/"));
}
}  // namespace

// Can be called repeatedly: the screen and skin are checked apart from the audio device, and only
// what is absent is opened. This lets a benchmark shut the player down and call this to bring it
// back.
void ensure_player_started() {
    static BenchDir home;
    if (!state.screen || !state.skin) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        home.enter();
        if (!start_program() || !load_skin(builtin_skin_path())) abort();
    }
    int rate, channels;
    Uint16 format;
    // Mix_QuerySpec returns zero while no audio device is open.
    if (!Mix_QuerySpec(&rate, &format, &channels)) {
        Mix_OpenAudio(44100, AUDIO_S16LSB, 2, 512);
        music_attach();
    }
}

BenchDir::BenchDir() {
    // A writable array, because mkdtemp replaces the X characters in place with the unique part.
    char tmpl[] = "/tmp/vesperon-bench.XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    path = tmpl;
}

BenchDir::~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void BenchDir::enter() const {
    // The working directory and the state's paths must change together. The memory and marker
    // files then also land in the temporary directory and are removed with it.
    if (chdir(path.c_str()) != 0) abort();
    copy_text(state.cwd_buffer, path.c_str());
    state.current_dir = state.cwd_buffer;
    join_path(state.memory_path, path.c_str(), "memory.vesp");
    join_path(state.marker_path, path.c_str(), "ok.vesp");
}

void write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::string read_bytes(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) abort();
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

std::string fixture(const std::string& name) { return source_root() + "/tests/fixtures/" + name; }

std::string demo_track(const std::string& name) { return source_root() + "/assets/demo/" + name; }

std::string id3v1_block(const std::string& title, const std::string& artist, const std::string& album) {
    char block[128] = {};
    memcpy(block, "TAG", 3);
    // At most 30 bytes are copied per field. A longer text is cut and fills its field with no
    // terminator, which ID3v1 allows; a shorter one is followed by the zeros already there.
    memcpy(block + 3, title.data(), std::min<size_t>(title.size(), 30));
    memcpy(block + 33, artist.data(), std::min<size_t>(artist.size(), 30));
    memcpy(block + 63, album.data(), std::min<size_t>(album.size(), 30));
    memcpy(block + 93, "2024", 4);
    block[127] = 17;
    return std::string(block, sizeof block);
}

std::vector<std::string> music_names(int count) {
    static const char* const artists[] = {"Orchestra of the Night", "The Quiet Ones", "Mira Solen", "Blue Harbour",
                                          "Kettle & Drum"};
    static const char* const endings[] = {".mp3", ".ogg", ".mp3", ".wav", ".mod"};
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[SLOT_SIZE];
        // Artist and ending both follow i % 5, so index 7 gives "Mira Solen - Song Number 0007 Of
        // The Set.mp3". The number makes each name unique, and the cycling artists leave the list
        // unsorted.
        snprintf(name, sizeof name, "%s - Song Number %04d Of The Set%s", artists[i % 5], i, endings[i % 5]);
        names.push_back(name);
    }
    return names;
}

void set_music_list(const std::vector<std::string>& names) {
    state.music_count = 0;
    for (const auto& n : names) {
        // Clears the entry's playlist text at the index the name is about to take, so it must run
        // before the append.
        state.playlist_info.set(state.music_count, "");
        state.music_files.append(state.music_count, n.c_str());
    }
}

std::string silent_wav(int seconds, int rate, int channels) {
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint32_t v) { return std::string{char(v), char(v >> 8)}; };
    // One frame is a 16-bit sample per channel. For 600 seconds at 8000 Hz mono that is 2 bytes,
    // so the data is 9,600,000 bytes and the RIFF size, which leaves out its own first 8 bytes, is
    // 9,600,036. The sizes are 32-bit, so the product must stay below 4 GiB.
    const uint32_t frame = 2 * static_cast<uint32_t>(channels);
    const uint32_t bytes = static_cast<uint32_t>(seconds) * static_cast<uint32_t>(rate) * frame;
    return "RIFF" + le32(36 + bytes) + "WAVEfmt " + le32(16) + le16(1) + le16(static_cast<uint32_t>(channels)) +
           le32(static_cast<uint32_t>(rate)) + le32(static_cast<uint32_t>(rate) * frame) + le16(frame) + le16(16) +
           "data" + le32(bytes) + std::string(bytes, '\0');
}

void write_resume_files(const std::string& dir, const std::string& track) {
    std::string memory = dir + "\n" + track + "\nno\n";
    // Written as one raw byte of value 100, not as the digits "100".
    memory += static_cast<char>(100);
    memory += "\n/tmp/layout.skin\nno\nno\nno\none\n140\nfil\ntraaaalala";
    write_bytes(dir + "/memory.vesp", memory);
    // The two names match the memory and marker paths that BenchDir::enter sets.
    write_bytes(dir + "/ok.vesp", "");
}
