/*
 * Checks that an atomic write lands in the file at the end of a chain of symbolic links while the
 * links stay links, and that the temporary file of an interrupted write disappears at the next
 * start. The helpers inspect paths without following links, and one watches a directory to learn a
 * temporary name that is gone again by the time the write returns. The second test plants files
 * under that learned name and under near copies of it, then runs the start-up and looks at what
 * remains.
 */
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/files.h"
#include "tests/harness.h"

namespace {
// lstat describes the link itself; stat would follow it and report the target's type, so a link
// could never be recognised.
bool is_link(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link whose target is missing still counts as existing, because lstat does not follow it.
bool exists(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0;
}

// Names created in `dir` while `write` runs.
std::vector<std::string> names_created(const std::string& dir, const std::function<void()>& write) {
    std::vector<std::string> names;
    // Non-blocking, so that the read loop below ends with -1 once the queue is empty instead of
    // waiting for another event.
    int fd = inotify_init1(IN_NONBLOCK);
    if (fd < 0) return names;
    // The watch must exist before `write` runs, since inotify reports only what happens
    // afterwards. A name that arrives by rename raises a move event, not IN_CREATE, and so is not
    // collected.
    if (inotify_add_watch(fd, dir.c_str(), IN_CREATE) >= 0) {
        write();
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n;) {
                // Events vary in length: a fixed header, then `len` bytes of name including its
                // padding. The step to the next event must therefore add both.
                const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len) names.push_back(e->name);
                p += sizeof(inotify_event) + e->len;
            }
    }
    close(fd);
    return names;
}
}  // namespace

class Files : public PlayerTest {};

TEST_F(Files, WritesGoThroughSymbolicLinksAndTheLinksStay) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name, what it points to
        std::string target;                                      // the file the bytes must land in
    };
    make_dir("lists");
    make_dir("lists/deeper");
    const Case cases[] = {
        {"absolute link", {{"a.m3u", dir + "/lists/a.m3u"}}, "lists/a.m3u"},
        {"relative link", {{"b.m3u", "lists/b.m3u"}}, "lists/b.m3u"},
        {"link to a link, each relative to its own directory",
         {{"c.m3u", "lists/c.m3u"}, {"lists/c.m3u", "deeper/c.m3u"}},
         "lists/deeper/c.m3u"},
        {"link to a file not there yet", {{"d.m3u", "lists/d.m3u"}}, "lists/d.m3u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& l : c.links) ASSERT_EQ(symlink(l.second.c_str(), path(l.first).c_str()), 0);
        // The last case leaves its target absent, so the write must create the file through a
        // dangling link.
        if (c.target != "lists/d.m3u") write_file(c.target, "old");
        ASSERT_TRUE(write_file_atomically(path(c.links.front().first).c_str(), "new", 3));
        for (const auto& l : c.links) EXPECT_TRUE(is_link(path(l.first))) << l.first;
        EXPECT_EQ(read_file(c.target), "new");
    }
    for (const std::string& d : {dir, path("lists"), path("lists/deeper")})
        for (const std::string& name : names_in(d)) EXPECT_EQ(name.find(".vesperon"), std::string::npos) << name;

    // Links that go round in a loop are refused and stay as they were.
    ASSERT_EQ(symlink("loop2.m3u", path("loop1.m3u").c_str()), 0);
    ASSERT_EQ(symlink("loop1.m3u", path("loop2.m3u").c_str()), 0);
    EXPECT_FALSE(write_file_atomically(path("loop1.m3u").c_str(), "new", 3));
    EXPECT_TRUE(is_link(path("loop1.m3u")));
    EXPECT_TRUE(is_link(path("loop2.m3u")));
}

// A write killed between the temporary file and the rename leaves the temporary file behind.
TEST_F(Files, AWriteCutShortLeavesNothingAListShowsAndTheNextStartRemovesIt) {
    make_dir("keep");
    ASSERT_EQ(symlink("keep/memory.vesp", path("memory.vesp").c_str()), 0);
    std::vector<std::string> created =
        names_created(dir, [this] { ASSERT_TRUE(write_file_atomically(path("party.m3u").c_str(), "x", 1)); });
    ASSERT_EQ(created.size(), 1u) << "the list itself comes by a rename";
    const std::string temporary = created[0];
    for (const char* listed : {".mp3", ".ogg", ".mod", ".wav", ".skin", ".m3u", ".jpg"})
        EXPECT_EQ(temporary.find(listed), std::string::npos) << temporary;

    // Left beside a playlist and beside the memory file's target; and names that only look alike.
    write_file(temporary, "half");
    write_file("keep/" + temporary, "half");
    // One character short, two in front, one behind: the clean-up must match the whole name, not
    // just its beginning or a part of it.
    const std::string lookalikes[] = {temporary.substr(0, temporary.size() - 1), "my" + temporary, temporary + "x"};
    for (const std::string& name : lookalikes) write_file(name, "mine");
    start_loop();
    EXPECT_FALSE(exists(path(temporary)));
    EXPECT_FALSE(exists(path("keep/" + temporary)));
    for (const std::string& name : lookalikes) EXPECT_EQ(read_file(name), "mine") << name;
    // Only the finished playlist is counted; neither the leftovers nor the lookalikes may show up
    // as entries.
    EXPECT_EQ(state.playlist_count, 1);
    EXPECT_STREQ(state.playlist_files.at(0), "party.m3u");
}
