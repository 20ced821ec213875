/*
 * Checks the memory file, which carries the player's settings from one run to the next, and the
 * marker file that decides whether it is read. The tests fill the global state, call
 * write_memory_file() and compare the bytes, or put a file and marker in place and call
 * read_memory_file(). restart_and_read() joins the two halves by wiping the state in between.
 * Reading fills the resume fields and may change the working directory; resume_at_start() acts on
 * them afterwards, so the tests that call it read first.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/startup.h"
#include "core/state.h"
#include "playback/memory_file.h"
#include "playback/play_clock.h"
#include "tests/harness.h"

class MemoryFile : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        set_paths();
    }

    // What start-up sets before the memory file is written or read.
    void set_paths() {
        // Set again after a reset, because the state is global and starts afresh. A failed ASSERT
        // here ends only this helper: the calling test runs on with the failure recorded.
        copy_text(state.cwd_buffer, dir.c_str());
        ASSERT_TRUE(join_path(state.memory_path, dir.c_str(), "memory.vesp"));
        ASSERT_TRUE(join_path(state.marker_path, dir.c_str(), "ok.vesp"));
        copy_text(state.default_skin_path, "/tmp/layout.skin");
    }

    bool exists(const std::string& name) const {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0;
    }

    // Reads the memory file back as the next start does: fresh state, marker present.
    void restart_and_read() {
        reset_player_state();
        set_paths();
        write_file("ok.vesp", "");
        // An earlier read may have entered the remembered directory. Without going back, a later
        // check of cwd() could pass on the old position.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        read_memory_file();
    }

    std::vector<std::string> entries() const {
        // Leaving out names that start with a dot drops . and .. but also any dot file. readdir()
        // promises no order, so a comparison with several names would need sorting.
        std::vector<std::string> names;
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
        return names;
    }

    std::string cwd() const {
        char buf[4096];
        return getcwd(buf, sizeof buf) ? buf : "";
    }
};

TEST_F(MemoryFile, WritesTheExampleSettingsByteForByte) {
    copy_text(state.cwd_buffer, "/mnt/sd/music");
    state.track_path = "song.mp3";
    state.shuffle = 1;
    state.volume = 10;
    state.screen_setup = 0;
    state.cpu_speed = 2;
    state.screen_view = 0;
    write_memory_file();
    // Volume 10 is the byte of a line feed, so three line feeds follow yes: the end of the shuffle
    // line, the volume itself and the end of its line. Setup 0 is saved as one, CPU speed 2 as 130
    // and view 0 as fil.
    EXPECT_EQ(read_file("memory.vesp"),
              std::string("/mnt/sd/music\nsong.mp3\nyes\n\n\n/tmp/layout.skin\nno\nno\nno\none\n130\nfil\ntraaaalala"));
    EXPECT_EQ(entries(), std::vector<std::string>{"memory.vesp"});  // no temporary file left behind
}

TEST_F(MemoryFile, VolumeIsOneRawByteReadBackAsWritten) {
    // 0 and 255 are the ends of a byte's range. 10 equals the line feed that ends the field, so a
    // reader stopping at the first line feed would lose it and shift the lines after it.
    for (int volume : {0, 10, 120, 255}) {
        state.volume = volume;
        state.track_path = "a.mp3";
        write_memory_file();
        std::string bytes = read_file("memory.vesp");
        // The volume byte follows the directory and 10 more bytes for the track and shuffle lines:
        // after a directory of 20 characters it sits at offset 30.
        size_t at = std::string(state.current_dir).size() + std::string("\na.mp3\nno\n").size();
        ASSERT_EQ(bytes.substr(at, 2), std::string(1, static_cast<char>(volume)) + "\n") << volume;
        restart_and_read();
        EXPECT_EQ(state.volume, volume);
        EXPECT_STREQ(state.resume_track, "a.mp3");
        EXPECT_STREQ(state.loaded_skin_path, builtin_skin_path());
    }
}

TEST_F(MemoryFile, EverySettingAndThePlaylistSurviveARestart) {
    make_dir("music dir");
    // Covers all 72 combinations of 4 setups, 6 speeds and 3 views. The checks after the loops
    // look at what the last round left.
    for (int setup = 0; setup < 4; ++setup)
        for (int cpu = 0; cpu < 6; ++cpu)
            for (int view = 0; view < 3; ++view) {
                state.screen_setup = setup;
                state.cpu_speed = cpu;
                state.screen_view = view;
                copy_text(state.cwd_buffer, path("music dir").c_str());
                state.track_path = "/card/lists/b side .mp3";
                state.playlist_loaded = 1;
                copy_text(state.playlist_dir, "/card/lists");
                copy_text(state.playlist_name, "road.m3u");
                copy_text(state.default_skin_path, "/card/skins/blue.skin");
                write_memory_file();
                restart_and_read();
                ASSERT_EQ(state.screen_setup, setup);
                ASSERT_EQ(state.cpu_speed, cpu);
                ASSERT_EQ(state.screen_view, view);
            }
    EXPECT_STREQ(state.resume_dir, path("music dir").c_str());
    EXPECT_EQ(cwd(), path("music dir"));  // entered at once
    EXPECT_STREQ(state.resume_track, "/card/lists/b side .mp3");
    EXPECT_STREQ(state.loaded_skin_path, "/card/skins/blue.skin");
    EXPECT_EQ(state.playlist_loaded, 1);
    EXPECT_EQ(state.playlist_from_memory, 1);
    EXPECT_STREQ(state.playlist_dir, "/card/lists");
    EXPECT_STREQ(state.playlist_name, "road.m3u");
    EXPECT_EQ(state.shuffle, 0);
    EXPECT_EQ(state.resume_pending, 1);
    EXPECT_EQ(state.memory_skipped, 0);
    EXPECT_FALSE(exists("ok.vesp"));  // removed when read
}

// The REPLAYGAIN line follows the view when the setting is on; a file without it (OFF, or one
// written before the line existed) loads as OFF.
TEST_F(MemoryFile, ReplayGainSurvivesARestartAndAFileWithoutItLoadsAsOff) {
    const std::string settings = "/tmp/music\nx\nno\nx\n/x.skin\nno\nno\nno\nthe\n150\nmin\n";
    struct Case {
        int value;
        const char* line;
    } cases[] = {{0, ""}, {1, "trk\n"}, {2, "alb\n"}};
    // Value 0 writes no line at all, so the first row also covers a file without one. In the other
    // rows the line stands between the view and the closing word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        copy_text(state.cwd_buffer, "/tmp/music");
        state.track_path = "x";
        state.volume = 'x';
        state.screen_setup = 2;
        state.cpu_speed = 5;
        state.screen_view = 2;
        copy_text(state.default_skin_path, "/x.skin");
        state.replay_gain = c.value;
        write_memory_file();
        EXPECT_EQ(read_file("memory.vesp"), settings + c.line + "traaaalala");
        restart_and_read();
        EXPECT_EQ(state.replay_gain, c.value);
        EXPECT_EQ(state.screen_view, 2);
    }
}

TEST_F(MemoryFile, WithoutTheMarkerTheFileIsIgnored) {
    // The settings here differ from those expected below, such as volume 7 against 120 and shuffle
    // yes against 0, so even a partial read would show.
    write_file("memory.vesp", std::string("/elsewhere\nsong.mp3\nyes\n") + char(7) +
                                  "\n/x.skin\nno\nno\nno\nthe\n150\nmin\ntraaaalala");
    read_memory_file();
    EXPECT_EQ(state.memory_skipped, 1);
    EXPECT_EQ(state.clock_stopped, 1);
    EXPECT_EQ(state.shuffle, 0);
    EXPECT_EQ(state.volume, 120);
    EXPECT_EQ(state.screen_setup, 0);
    EXPECT_STREQ(state.loaded_skin_path, builtin_skin_path());
    EXPECT_STREQ(state.track_path, "x");
    EXPECT_EQ(state.resume_pending, 0);

    // The marker without a readable file: the same idle start.
    unlink(path("memory.vesp").c_str());
    // The marker is used up even when there is no file to read.
    write_file("ok.vesp", "");
    read_memory_file();
    EXPECT_EQ(state.memory_skipped, 1);
    EXPECT_EQ(state.clock_stopped, 1);
    EXPECT_FALSE(exists("ok.vesp"));
}

TEST_F(MemoryFile, LinesTooLongForTheirFieldsKeepStartValuesAndShiftNothing) {
    // The directory has 261 characters, the skin path and the playlist name 256 each. An over-long
    // line has to be consumed up to its end, or its tail would be taken for the next field.
    std::string long_dir = "/" + std::string(260, 'd');
    std::string long_skin = "/" + std::string(250, 's') + ".skin";
    std::string long_name = std::string(256, 'n');
    std::string file = long_dir + "\nsong.mp3\nyes\n" + char(33) + "\n" + long_skin + "\nyes\n/lists\n" +
                       long_name + "\nfou\nvariable\ngfx\ntraaaalala";
    write_file("memory.vesp", file);
    write_file("ok.vesp", "");
    read_memory_file();
    EXPECT_STREQ(state.resume_dir, "");
    EXPECT_EQ(cwd(), dir);
    EXPECT_STREQ(state.resume_track, "song.mp3");
    EXPECT_EQ(state.shuffle, 1);
    EXPECT_EQ(state.volume, 33);
    EXPECT_STREQ(state.loaded_skin_path, builtin_skin_path());
    EXPECT_EQ(state.playlist_loaded, 0);  // its name did not fit
    EXPECT_EQ(state.playlist_from_memory, 0);
    EXPECT_EQ(state.screen_setup, 3);
    EXPECT_EQ(state.cpu_speed, 0);  // "variable" is no token
    EXPECT_EQ(state.screen_view, 1);

    // Without the remembered directory there is no resume, whatever sits here.
    write_file("song.mp3", "not played");
    resume_at_start();
    EXPECT_EQ(state.clock_stopped, 1);
    // The file had set shuffle to 1; the idle start clears it.
    EXPECT_EQ(state.shuffle, 0);
}

TEST_F(MemoryFile, FileThatEndsEarlyLeavesTheRestAtStartValues) {
    // Three lines only, with neither a volume nor the closing word. The volume then comes out as
    // 255, whereas a start that skips the file uses 120.
    write_file("memory.vesp", "/nowhere/at/all\ntrack.mp3\nyes\n");
    write_file("ok.vesp", "");
    read_memory_file();
    EXPECT_EQ(cwd(), dir);  // the directory is gone: the player stays here
    EXPECT_STREQ(state.resume_track, "track.mp3");
    EXPECT_EQ(state.shuffle, 1);
    EXPECT_EQ(state.volume, 255);
    EXPECT_STREQ(state.loaded_skin_path, builtin_skin_path());
    EXPECT_EQ(state.playlist_loaded, 0);
    EXPECT_EQ(state.screen_view, 0);
    EXPECT_EQ(state.resume_pending, 1);
}

TEST_F(MemoryFile, SkinSavedBeforeAnyTrackRemembersXAndTheNextStartIsIdle) {
    state.shuffle = 1;
    write_memory_file();
    EXPECT_NE(read_file("memory.vesp").find("\nx\nyes\n"), std::string::npos);
    restart_and_read();
    EXPECT_EQ(state.shuffle, 1);
    // Shuffle survives the read and is dropped only here, when there is no track to resume.
    resume_at_start();
    EXPECT_EQ(state.shuffle, 0);
    EXPECT_EQ(state.clock_stopped, 1);
    EXPECT_EQ(state.resume_pending, 0);
    EXPECT_EQ(state.music, nullptr);
}

TEST_F(MemoryFile, UnwritablePlaceWritesNothingAndGoesOn) {
    // The parent directory does not exist, so the file cannot be created there.
    ASSERT_TRUE(join_path(state.memory_path, path("missing").c_str(), "memory.vesp"));
    write_memory_file();
    EXPECT_FALSE(exists("missing"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(MemoryFile, MarkerIsCreatedOnceAfterTheSecondSecond) {
    for (int sec : {0, 1}) {
        state.sec_units = sec;
        maybe_write_marker();
        EXPECT_FALSE(exists("ok.vesp"));
        EXPECT_EQ(state.marker_written, 0);
    }
    state.sec_units = 2;
    maybe_write_marker();
    ASSERT_TRUE(exists("ok.vesp"));
    EXPECT_EQ(read_file("ok.vesp"), "");
    EXPECT_EQ(state.marker_written, 1);

    // marker_written prevents a second write: with the file gone and the clock at 7, the call
    // still creates nothing.
    unlink(path("ok.vesp").c_str());
    state.sec_units = 7;
    maybe_write_marker();
    EXPECT_FALSE(exists("ok.vesp"));
}
