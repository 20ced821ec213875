// The hostile-input cases' fixture: each case runs through the real code; after each the tables
// must be within bounds, the player must go on, and the files the case names must still hold
// their bytes. The cases of damaged music files (tests/engine) run in both variants, the others
// (tests/test_hostile.cpp) on the desktop.
#pragma once

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/main_loop.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/track_start.h"
#include "tests/fuzz/targets.h"
#include "tests/playback_fixture.h"
#include "tests/unprivileged.h"

inline constexpr const char* GOOD = "good.wav";  // a three-second track that plays through a case

inline std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

inline bool terminated(const char* text, size_t size) { return memchr(text, '\0', size) != nullptr; }

// Every count within its table, every entry in use and every text field terminated.
inline void expect_sound_state() {
    EXPECT_TRUE(fuzz::table_sound(state.dir_names, state.dir_count));
    EXPECT_TRUE(fuzz::table_sound(state.music_files, state.music_count));
    EXPECT_TRUE(fuzz::table_sound(state.playlist_info, state.music_count));
    EXPECT_TRUE(fuzz::table_sound(state.skin_files, state.skin_count));
    EXPECT_TRUE(fuzz::table_sound(state.playlist_files, state.playlist_count));
    EXPECT_TRUE(fuzz::table_sound(state.picture_files, state.picture_count));
    EXPECT_TRUE(fuzz::table_sound(state.editor_entries, state.editor_count));
    for (auto field : {std::make_pair(state.entry_text, sizeof state.entry_text),
                       std::make_pair(state.playlist_path, sizeof state.playlist_path),
                       std::make_pair(state.playlist_name, sizeof state.playlist_name),
                       std::make_pair(state.playlist_dir, sizeof state.playlist_dir),
                       std::make_pair(state.resume_dir, sizeof state.resume_dir),
                       std::make_pair(state.resume_track, sizeof state.resume_track),
                       std::make_pair(state.default_skin_path, sizeof state.default_skin_path),
                       std::make_pair(state.loaded_skin_path, sizeof state.loaded_skin_path),
                       std::make_pair(state.cwd_buffer, sizeof state.cwd_buffer),
                       std::make_pair(state.tag_title, sizeof state.tag_title),
                       std::make_pair(state.tag_artist, sizeof state.tag_artist),
                       std::make_pair(state.tag_album, sizeof state.tag_album),
                       std::make_pair(state.tag_year, sizeof state.tag_year),
                       std::make_pair(state.tag_comment, sizeof state.tag_comment)})
        EXPECT_TRUE(terminated(field.first, field.second));
    EXPECT_TRUE(state.file_cursor >= 0 && state.file_cursor <= std::max(state.music_count - 1, 0));
    EXPECT_TRUE(state.dir_cursor >= 0 && state.dir_cursor <= state.dir_count);
    EXPECT_TRUE(state.volume >= 0 && state.volume <= 255);
}

class HostileInput;

struct HostileCase {
    const char* name;
    std::vector<std::string> keep;  // files of the case (relative to its directory) that must survive unchanged
    std::function<void(HostileInput&)> setup;
    std::function<void(HostileInput&)> act;
    std::function<void(HostileInput&)> check;
};

inline void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileInput : public PlaybackTest, public ::testing::WithParamInterface<HostileCase> {
public:
    using PlaybackTest::copy_fixture;
    using PlaybackTest::dir;
    using PlaybackTest::make_dir;
    using PlaybackTest::open_audio;
    using PlaybackTest::pass;
    using PlaybackTest::pass_until_remembered;
    using PlaybackTest::path;
    using PlaybackTest::pixel;
    using PlaybackTest::press;
    using PlaybackTest::read_file;
    using PlaybackTest::set_list;
    using PlaybackTest::select;
    using PlaybackTest::shell;
    using PlaybackTest::sheet_pixel;
    using PlaybackTest::shows_background;
    using PlaybackTest::start_loop;
    using PlaybackTest::wait_for_track_end;
    using PlaybackTest::write_file;

    void SetUp() override {
        PlaybackTest::SetUp();
        // A hang ends the process instead of the suite waiting for ever.
        alarm(100);
    }
    void TearDown() override {
        alarm(0);
        PlaybackTest::TearDown();
    }

    // The audio device and a list of a hostile file followed by the good track, the first selected.
    void hostile_then_good(const std::string& name, const std::string& bytes) {
        write_file(name, bytes);
        copy_fixture("loop_three_seconds.wav", GOOD);
        open_audio();
        set_list({name.c_str(), GOOD});
        select(0);
    }

    // What start_track left after a file it may or may not play, then the good track plays.
    void good_track_still_plays() {
        if (state.music) {
            EXPECT_TRUE(state.track_path == state.music_files.at(0) || state.track_path == state.music_files.at(1));
        } else {
            EXPECT_EQ(state.clock_stopped, 1);
            EXPECT_FALSE(music_playing());
        }
        select(1);
        ASSERT_TRUE(start_track());
        EXPECT_STREQ(state.track_path, GOOD);
        EXPECT_TRUE(music_playing());
    }

    // The selected track started and played to its end, then one main-loop pass.
    void play_to_the_end() {
        music_hook_finished(end_of_music_hook);
        EXPECT_TRUE(start_track());
        EXPECT_TRUE(wait_for_track_end());
        pass();
        music_hook_finished(nullptr);
    }

    // The hostile entry started: played to its end when a decoder takes it, passed over when
    // none does; either way the good track plays next.
    void play_hostile_then_good() {
        music_hook_finished(end_of_music_hook);
        EXPECT_TRUE(start_track());
        hostile_played = state.file_cursor == 0;
        if (hostile_played) {
            EXPECT_TRUE(wait_for_track_end());
            pass();
        }
        music_hook_finished(nullptr);
    }

    bool hostile_played = false;

    // The hostile file made by the media tools and `damage` in the case's directory, with the
    // good track after it.
    void make_hostile(const std::string& name, const std::string& command,
                      const std::function<std::string(const std::string&)>& damage) {
        ASSERT_TRUE(shell(command)) << command;
        std::string made = read_file(path("made"));
        hostile_then_good(name, damage(made));
    }

    // Start of the program in the case's directory through the main loop's start steps.
    void start_with_memory_file(const std::string& bytes) {
        write_file("memory.vesp", bytes);
        write_file("ok.vesp", "");
        start_loop();
    }

    // Opens the SKIN BROWSER on the first skin of the directory and presses `button` there.
    void skin_browser_press(int button) {
        for (int b : {static_cast<int>(BUTTON_SELECT), static_cast<int>(BUTTON_A), static_cast<int>(BUTTON_X), button}) {
            press(b);
            pass();
        }
    }

    // Loads the first playlist of the directory through the PLAYLIST BROWSER.
    void playlist_browser_load() {
        for (int b : {BUTTON_SELECT, BUTTON_B, BUTTON_B}) {
            press(b);
            pass();
        }
    }

    // The delete question on entry `i` of the file list, answered with Y.
    void delete_entry(int i) {
        state.dir_cursor = state.dir_count;
        state.file_cursor = i;
        for (int b : {BUTTON_SELECT, BUTTON_START}) {
            press(b);
            pass();
        }
        // A removal that could not be written is refused at START, with no question to answer.
        if (state.screen_mode != MODE_CONFIRM_DELETE) return;
        press(BUTTON_Y);
        pass();
    }

    // Runs `child` in a forked process without root's rights; returns its exit status, or -1
    // when the rights could not be given up.
    int unprivileged(const std::function<int()>& child) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) _exit(drop_root_rights() ? child() : 77);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status)) return 1000 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return WEXITSTATUS(status) == 77 ? -1 : WEXITSTATUS(status);
    }

    // The state of a new start in the case's directory, the ok marker present; the handles of
    // the running program stay.
    void prepare_restart() {
        music_halt();
        music_free(state.music);
        state.music = nullptr;
        std::string memory = state.memory_path, marker = state.marker_path;
        fuzz::reset_keeping_handles();
        copy_text(state.memory_path, memory.c_str());
        copy_text(state.marker_path, marker.c_str());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        write_file("ok.vesp", "");
    }

    // Gives read and search rights on the case's directory to the unprivileged child.
    void open_to_all() { ASSERT_EQ(chmod(dir.c_str(), 0755), 0); }

    // The case's set-up, act and check, then the checks every case must pass.
    void run(const HostileCase& c) {
        ASSERT_NO_FATAL_FAILURE(c.setup(*this));
        for (const std::string& name : c.keep) {
            ASSERT_EQ(access(path(name).c_str(), F_OK), 0) << name;
            kept[name] = read_file(name);
        }
        ASSERT_NO_FATAL_FAILURE(c.act(*this));
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(c.check(*this));
        expect_sound_state();
        // The loop goes on with presses on whatever the case left.
        if (state.screen && state.skin) {
            for (int b : {BUTTON_DOWN, BUTTON_UP, BUTTON_RIGHT}) {
                press(b);
                pass();
            }
            expect_sound_state();
        }
        for (const auto& k : kept) EXPECT_EQ(read_file(k.first), k.second) << k.first << " changed or lost";
    }

    std::map<std::string, std::string> kept;
};

// The crashers the fuzz targets found, replayed through the same checks: those of the music
// files, or all the others.
class FuzzReplay : public PlaybackTest {
protected:
    void replay(bool music_files) {
        open_audio();
        fuzz::fail_hook() = [](const char* what) { ADD_FAILURE() << what; };
        struct Target {
            const char* name;
            void (*run)(const uint8_t*, size_t);
            bool music_file;
        };
        const Target targets[] = {
            {"music_file", fuzz::music_file, true}, {"track_file", fuzz::track_file, true},
            {"playlist", fuzz::playlist, false},    {"memory_file", fuzz::memory_file, false},
            {"no_case", fuzz::no_case, false},      {"sort", fuzz::sort, false},
            {"skin_colours", fuzz::skin_colours, false}, {"tags", fuzz::tags, false},
            {"picture", fuzz::picture, false},      {"opus", fuzz::opus_file, true},
            {"mp4", fuzz::mp4_file, true},
        };
        const std::string root = fixture_path("../fuzz/regressions");
        int replayed = 0;
        for (const std::string& target : names_in(root)) {
            const Target* t = std::find_if(std::begin(targets), std::end(targets),
                                           [&target](const Target& c) { return target == c.name; });
            ASSERT_NE(t, std::end(targets)) << "no fuzz target " << target;
            if (t->music_file != music_files) continue;
            for (const std::string& name : names_in(root + "/" + target)) {
                SCOPED_TRACE(target + "/" + name);
                std::string bytes = read_file(root + "/" + target + "/" + name);
                t->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                ++replayed;
                if (!state.skin) load_builtin_skin();
            }
        }
        // Removed at exit, not here: every replay in this process writes into the same directory.
        [[maybe_unused]] static const bool removal_registered = (fuzz::remove_scratch_dir_at_exit(), true);
        EXPECT_GT(replayed, 0);
    }
};
