// For forked test children: give up the rights that let root read and write every file, so
// that permission bits take effect as they do for an ordinary user, and keep what they write
// in /tmp away from the machine's own /tmp.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The second user the children become: nobody.
constexpr uid_t SECOND_USER = 65534;
constexpr gid_t SECOND_GROUP = 65534;

// Returns false when the rights could not be given up.
inline bool drop_root_rights() {
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(SECOND_GROUP) == 0 && setuid(SECOND_USER) == 0 &&
           geteuid() == SECOND_USER;
}

// Gives the calling process (root, forked) an empty /tmp of its own, sticky as the real one,
// which goes away with it. `keep`, a directory directly in /tmp, stays reachable at its path.
// Returns false where mount namespaces are not allowed.
inline bool private_tmp(const std::string& keep = "") {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // Opened in the new namespace: a bind mount takes nothing from another one's mounts.
    int fd = keep.empty() ? -1 : open(keep.c_str(), O_PATH | O_DIRECTORY);
    if (!keep.empty() && fd < 0) return false;
    bool ok = mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") == 0;
    if (ok && fd >= 0) {
        std::string source = "/proc/self/fd/" + std::to_string(fd);
        // The folders above it are made again in the new /tmp, open to the second user to pass.
        for (size_t slash = keep.find('/', 1); ok && slash != std::string::npos; slash = keep.find('/', slash + 1))
            ok = mkdir(keep.substr(0, slash).c_str(), 0711) == 0 || errno == EEXIST;
        ok = ok && mkdir(keep.c_str(), 0700) == 0 && mount(source.c_str(), keep.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    if (fd >= 0) close(fd);
    return ok;
}

// A child that starts the program as the second user writes the font and the sheet in /tmp,
// under the second user's own names where root holds the fixed ones. Where it has no /tmp of
// its own (no mount namespace: a chroot, a container), they land in the machine's /tmp: kept
// for the length of a test, this takes away those of them that were not there before.
class SecondUserAssetsTakenAway {
public:
    SecondUserAssetsTakenAway() {
        const std::string user = std::to_string(SECOND_USER);
        for (const std::string& name : {"/tmp/myfont-" + user + ".ttf", "/tmp/layout-" + user + ".skin"})
            if (access(name.c_str(), F_OK) != 0) absent_.push_back(name);
    }
    ~SecondUserAssetsTakenAway() {
        for (const std::string& name : absent_) unlink(name.c_str());
    }
    SecondUserAssetsTakenAway(const SecondUserAssetsTakenAway&) = delete;
    SecondUserAssetsTakenAway& operator=(const SecondUserAssetsTakenAway&) = delete;

private:
    std::vector<std::string> absent_;
};

// Runs `child` in a forked process and returns what it reports ("" when all went well).
inline std::string report_of_child(const std::function<std::string()>& child) {
    int out[2];
    if (pipe(out) != 0) return "cannot make a pipe";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        std::string report = child();
        bool sent = write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 1);
    }
    close(out[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the child did not end well)";
    return report;
}
