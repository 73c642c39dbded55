#include "leftovers.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "collection.h"
#include "folder_lock.h"
#include "fs_plan.h"
#include "messages.h"

namespace {

void removeIn(const std::string& folder, bool recurse, bool top) {
    if (!top) {
        struct stat info;
        if (lstat((folder + "/" + lockFileName).c_str(), &info) == 0) return;
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string& name : names) {
        if (name == "." || name == "..") continue;
        const std::string path = folder == "." ? name : folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (recurse) removeIn(path, true, false);
            continue;
        }
        if (!S_ISREG(info.st_mode) || !isLeftoverName(name)) continue;
        if (fsplan::dryRun()) {
            logPlannedAction("remove '%s' (left by an interrupted run)\n", path.c_str());
        } else if (unlink(path.c_str()) == 0) {
            logMessage("Removed '%s', left by an interrupted run\n", path.c_str());
        } else {
            reportPlannedFailure("Cannot remove '%s' (left by an interrupted run): %s\n",
                                 path.c_str(), std::strerror(errno));
        }
    }
}

} // namespace

bool isLeftoverName(const std::string& name) {
    for (const char* kind : {".quor-tmp.", ".quor-zip.", ".quor-move."}) {
        const std::size_t length = std::strlen(kind);
        if (name.size() != length + 6 || name.compare(0, length, kind) != 0) continue;
        bool random = true;
        for (std::size_t i = length; i < name.size(); ++i)
            random = random && std::isalnum(static_cast<unsigned char>(name[i]));
        if (random) return true;
    }
    return false;
}

void removeLeftovers(const std::string& toSortDir) {
    removeIn(".", true, true);
    if (!toSortDir.empty()) removeIn(toSortDir, false, true);
}
