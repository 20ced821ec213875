// Where the desktop keeps the player's own files, and the takeover of those an earlier version
// left in the folder it was started in.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "core/startup.h"
#include "playback/memory_file.h"
#include "device/storage.h"
#include "tests/harness.h"

using PlayerFiles = PlayerTest;

TEST_F(PlayerFiles, StateDirectoryFromTheEnvironmentMadePrivate) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::string want;
    } cases[] = {
        {"/XDG", "/home", "/XDG/vesperon"},
        {nullptr, "/home", "/home/.local/state/vesperon"},
        {"", "/home", "/home/.local/state/vesperon"},
        {"relative/state", "/home", "/home/.local/state/vesperon"},  // a relative one is ignored
    };
    for (const Case& c : cases) {
        std::string base = root + "/" + std::to_string(&c - cases);
        if (c.xdg)
            setenv("XDG_STATE_HOME", *c.xdg == '/' ? (base + c.xdg).c_str() : c.xdg, 1);
        else
            unsetenv("XDG_STATE_HOME");
        setenv("HOME", (base + c.home).c_str(), 1);
        char out[300] = "";
        ASSERT_TRUE(player_files_dir(out, sizeof out, dir.c_str())) << c.want;
        EXPECT_EQ(out, base + c.want);
        struct stat st;
        ASSERT_EQ(stat(out, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "made private: " << out;
    }
    // A state directory that cannot be made (a file stands in its way) is refused.
    write_file("file", "");
    setenv("XDG_STATE_HOME", path("file").c_str(), 1);
    char out[300] = "unchanged";
    EXPECT_FALSE(player_files_dir(out, sizeof out, dir.c_str()));
    EXPECT_STREQ(out, "unchanged");
}

// An old memory file, its marker and the position file in the start folder are copied into the
// state directory at the first start; the old marker goes, so that they are trusted once. The
// state directory's own files are never overwritten by old ones.
TEST_F(PlayerFiles, OldFilesInTheStartFolderAreTakenOverOnce) {
    const std::string state_dir = root + "/state/vesperon";
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    const std::string memory = dir + "\na.wav\nno\nx\n/tmp/layout.skin\nno\nno\nno\none\n140\nfil\ntraaaalala";
    write_file("memory.vesp", memory);
    write_file("position.vesp", "old position");
    write_file("ok.vesp", "");
    start_program_for_test();
    EXPECT_EQ(std::string(state.memory_path), state_dir + "/memory.vesp");
    EXPECT_EQ(std::string(state.marker_path), state_dir + "/ok.vesp");
    auto bytes_of = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_EQ(bytes_of(state_dir + "/memory.vesp"), memory);
    EXPECT_EQ(bytes_of(state_dir + "/position.vesp"), "old position");
    EXPECT_EQ(access((state_dir + "/ok.vesp").c_str(), F_OK), 0) << "the old file is trusted this once";
    EXPECT_NE(access(path("ok.vesp").c_str(), F_OK), 0) << "the old marker is taken";

    // The memory file is read from the state directory: it resumes the old track's folder.
    read_memory_file();
    EXPECT_EQ(state.resume_pending, 1);
    EXPECT_STREQ(state.resume_track, "a.wav");
}

TEST_F(PlayerFiles, AStateDirectoryWithAMemoryFileTakesNothingOver) {
    const std::string state_dir = root + "/state/vesperon";
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ASSERT_EQ(system(("mkdir -p '" + state_dir + "'").c_str()), 0);
    std::ofstream(state_dir + "/memory.vesp") << "own";
    write_file("memory.vesp", "old");
    write_file("ok.vesp", "");
    start_program_for_test();
    std::ifstream f(state_dir + "/memory.vesp");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "own");
    EXPECT_NE(access((state_dir + "/ok.vesp").c_str(), F_OK), 0);
    EXPECT_EQ(access(path("ok.vesp").c_str(), F_OK), 0) << "the old marker is left alone";
}
