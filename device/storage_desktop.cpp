#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/state.h"
#include "device/storage.h"

namespace {
// Makes each missing directory of an absolute path, private to the user as the XDG base
// directories ask; one that exists keeps its rights.
bool make_directories(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The user's home: $HOME, or the password database's entry when it is unset.
std::string home_dir() {
    const char* home = getenv("HOME");
    if (home && *home == '/') return home;
    const passwd* pw = getpwuid(geteuid());
    return pw && pw->pw_dir && *pw->pw_dir == '/' ? pw->pw_dir : "";
}

// $variable/vesperon, or ~/fallback/vesperon when the variable is unset or relative (invalid and
// ignored, as the XDG base directories require); made when missing.
bool xdg_dir(char* out, size_t out_size, const char* variable, const char* fallback) {
    const char* xdg = getenv(variable);
    std::string base = xdg && *xdg == '/' ? xdg : home_dir();
    if (base.empty()) return false;
    if (!(xdg && *xdg == '/')) base += fallback;
    std::string dir = base + "/vesperon";
    return make_directories(dir) && copy_text(out, out_size, dir.c_str());
}
}  // namespace

bool player_files_dir(char* out, size_t out_size, const char*) {
    return xdg_dir(out, out_size, "XDG_STATE_HOME", "/.local/state");
}

bool player_cache_dir(char* out, size_t out_size) { return xdg_dir(out, out_size, "XDG_CACHE_HOME", "/.cache"); }
