// Shared set-up of the player benchmarks: a started player (SDL on its dummy drivers, fonts,
// the built-in sheet, the audio device) and temporary working directories.
#pragma once

#include <string>
#include <vector>

// Starts the player once for the whole benchmark program, in a working directory of its own.
void ensure_player_started();

// A fresh temporary directory, removed when the program ends.
struct BenchDir {
    std::string path;

    BenchDir();
    ~BenchDir();
    BenchDir(const BenchDir&) = delete;
    BenchDir& operator=(const BenchDir&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    // Makes it the working directory, and the home of the memory file and the ok marker, so
    // that nothing a benchmark writes lands beside the program.
    void enter() const;
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);
// A file of the test fixtures (tests/fixtures of the source tree).
std::string fixture(const std::string& name);
// A track of the demo library (assets/demo of the source tree).
std::string demo_track(const std::string& name);
// An ID3v1 block with the given fields, genre 17.
std::string id3v1_block(const std::string& title, const std::string& artist, const std::string& album);
// `count` music names of ordinary length ("Artist Name - Title of the Song 0042.mp3" and the like).
std::vector<std::string> music_names(int count);
// A WAV file of `seconds` of 16-bit silence.
std::string silent_wav(int seconds, int rate, int channels);
// A memory file and an ok marker in `dir` that make the player resume `track` at start.
void write_resume_files(const std::string& dir, const std::string& track);
// Fills music_files with `names` (music_count follows) and clears playlist_info.
void set_music_list(const std::vector<std::string>& names);
