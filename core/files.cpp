#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"

namespace {
// Holds none of the names the scan lists (music, skins, playlists, pictures), so a file left
// by a write cut short never shows in a list; mkstemp fills the six X with letters and digits.
constexpr const char* WRITE_PREFIX = ".vesperon-write-";
constexpr size_t WRITE_RANDOM = 6;
// As many links as the system itself follows before it calls it a loop.
constexpr int LINK_HOPS = 40;

void fsync_directory(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

std::string directory_of(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, slash - path);
}

// The file a write to `path` lands on: symbolic links followed to their last target, which
// need not exist yet. Empty when the links go round in a loop or cannot be read.
std::string link_target(const char* path) {
    std::string target = path;
    for (int hops = 0; hops <= LINK_HOPS; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        char next[PATH_MAX];
        ssize_t n = readlink(target.c_str(), next, sizeof next - 1);
        if (n <= 0) return "";
        next[n] = '\0';
        target = next[0] == '/' ? std::string(next) : directory_of(target.c_str()) + "/" + next;
    }
    return "";
}

bool write_all(int fd, const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool write_file_atomically(const char* path, const void* data, size_t len) {
    // Renaming over a link would put a plain file in its place and leave its target as it was.
    const std::string target = link_target(path);
    if (target.empty()) return false;
    // Renaming over a device would put a plain file in its place: a link to /dev/null that
    // switches a file off must stay so, and the device with it.
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return false;
    const std::string dir = directory_of(target.c_str());
    std::string tmp = dir + "/" + WRITE_PREFIX + std::string(WRITE_RANDOM, 'X');
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) return false;
    // Keep the permissions an ordinary fopen would have given.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    bool ok = write_all(fd, data, len) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok || rename(tmp.c_str(), target.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    fsync_directory(dir);
    return true;
}

FILE* open_own_file(const char* path, size_t limit) {
    // Without waiting: opening a FIFO for reading would wait for a writer that never comes.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > limit) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

void remove_stale_writes(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return;
    const size_t prefix = strlen(WRITE_PREFIX);
    while (const dirent* e = readdir(d)) {
        if (strncmp(e->d_name, WRITE_PREFIX, prefix) != 0 || strlen(e->d_name) != prefix + WRITE_RANDOM) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

void remove_stale_writes_beside(const char* path) {
    const std::string target = link_target(path);
    if (!target.empty()) remove_stale_writes(directory_of(target.c_str()).c_str());
}

void flush_to_storage(const char* path) {
    // A FIFO standing at the name must not hold the player.
    int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    fsync_directory(directory_of(path));
}

bool absolute_path(const char* name, char* out, size_t out_size) {
    char dir[PATH_MAX];
    if (!realpath(directory_of(name).c_str(), dir)) return false;
    const char* slash = strrchr(name, '/');
    const char* last = slash ? slash + 1 : name;
    // A link named in a list is not the file it points to; only the directories are resolved.
    return join_path(out, out_size, strcmp(dir, "/") == 0 ? "" : dir, last);
}

const char* file_name_of(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool is_regular_file(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
