// For forked test children: give up the rights that let root read and write every file, so
// that permission bits take effect as they do for an ordinary user.
#pragma once

#include <grp.h>
#include <unistd.h>

// Returns false when the rights could not be given up.
inline bool drop_root_rights() {
    if (geteuid() != 0) return true;
    const gid_t nogroup = 65534;
    const uid_t nobody = 65534;
    return setgroups(0, nullptr) == 0 && setgid(nogroup) == 0 && setuid(nobody) == 0 && geteuid() == nobody;
}
