// Canonical names and the rename/move of identified images.
#include "naming.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue.h"
#include "config.h"
#include "messages.h"
#include "run_settings.h"

bool firstPlacementDone = false;
bool temporaryNamesUsed = false;

namespace {

const char* const targetDirName = "VBoyRen";
const char* const dupesDirName = "VBoyDupes";

// An existing directory is fine; anything else in the way is a failure.
bool makeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void removeChars(std::string& text, const char* chars) {
    std::erase_if(text, [chars](char c) { return std::strchr(chars, c) != nullptr; });
}

void joinBracketGroups(std::string& text) {
    for (std::size_t at = text.find("]["); at != std::string::npos; at = text.find("]["))
        text.erase(at, 2);
}

void applySeparator(std::string& text) {
    if (settings.nosep)
        removeChars(text, " ");
    else if (settings.separator != ' ')
        std::replace(text.begin(), text.end(), ' ', settings.separator);
}

// The extension from the last "." on; none for a name whose only "." is its first character.
std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return "";
    return name.substr(dot);
}

std::string parentOf(const std::string& path) {
    const std::size_t cut = path.rfind(pathSeparator);
    return cut == std::string::npos ? "." : path.substr(0, cut + 1);
}

std::string baseOf(const std::string& path) {
    const std::size_t cut = path.rfind(pathSeparator);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// True when both paths name one directory entry (a rename onto itself); names that
// differ only in case count as one on filesystems that fold case.
bool sameEntry(const std::string& from, const std::string& to) {
    struct stat a, b;
    if (lstat(from.c_str(), &a) != 0 || lstat(to.c_str(), &b) != 0) return false;
    if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
    if (a.st_nlink <= 1) return true;
    struct stat dirA, dirB;
    if (stat(parentOf(from).c_str(), &dirA) != 0 || stat(parentOf(to).c_str(), &dirB) != 0)
        return false;
    return dirA.st_dev == dirB.st_dev && dirA.st_ino == dirB.st_ino &&
           strcasecmp(baseOf(from).c_str(), baseOf(to).c_str()) == 0;
}

MoveResult classify(int error) {
    switch (error) {
    case EEXIST:
    case ENOTEMPTY: return MoveResult::TargetExists;
    case EACCES:
    case EPERM: return MoveResult::AccessDenied;
    default: return MoveResult::Failed;
    }
}

// Gives the file its second name first, so that an interruption leaves it under two
// names rather than none. linkError tells why the second name could not be made.
MoveResult linkThenUnlink(const std::string& from, const std::string& to, int& linkError) {
    linkError = 0;
    if (link(from.c_str(), to.c_str()) != 0) {
        linkError = errno;
        return classify(linkError);
    }
    if (unlink(from.c_str()) == 0) return MoveResult::Moved;
    const int error = errno;
    unlink(to.c_str());
    return classify(error);
}

} // namespace

MoveResult moveByLink(const std::string& from, const std::string& to) {
    int linkError;
    return linkThenUnlink(from, to, linkError);
}

MoveResult moveByClaim(const std::string& from, const std::string& to) {
    // Claim the name exclusively, then rename over the claim, which is ours alone.
    const int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) return classify(errno);
    close(claim);
    if (std::rename(from.c_str(), to.c_str()) == 0) return MoveResult::Moved;
    const int error = errno;
    unlink(to.c_str());
    return classify(error);
}

MoveResult moveFile(const std::string& from, const std::string& to) {
    if (sameEntry(from, to)) return MoveResult::Moved;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP)
        return classify(error);

    // This filesystem cannot rename without replacing; a link refused with EPERM or
    // ENOTSUP means it cannot make hard links either.
    int linkError;
    const MoveResult linked = linkThenUnlink(from, to, linkError);
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP &&
        linkError != EMLINK)
        return linked;
    return moveByClaim(from, to);
}

void finishName(std::string& text) {
    if (settings.force63 && text.size() > 60) {
        removeChars(text, " ");
        if (text.size() >= 60) joinBracketGroups(text);
        if (text.size() >= 60) text = text.substr(0, 21) + ".." + text.substr(text.size() - 36);
    }
    if (settings.forcexbox) {
        removeChars(text, "+,;=");
        if (text.size() > 38) removeChars(text, " ");
        if (text.size() > 38) joinBracketGroups(text);
        if (text.size() > 38) text = text.substr(0, 25) + text.substr(text.size() - 13);
    }
    applySeparator(text);
}

bool nextVariantName(std::string& path) {
    const std::size_t n = path.size();
    if (n < 2) {
        logMessage("Out of temp filenames!\n");
        return false;
    }
    char a = path[n - 2], b = path[n - 1];
    if (a == '9' && b == '9') {
        logMessage("Out of temp filenames!\n");
        return false;
    }
    if (!std::isdigit(static_cast<unsigned char>(a))) a = '0';
    if (!std::isdigit(static_cast<unsigned char>(b))) {
        b = '0';
    } else if (b < '9') {
        ++b;
    } else {
        b = '0';
        ++a;
    }
    path[n - 1] = b;
    if (a != '0') path[n - 2] = a;
    return true;
}

bool createTargetDirectories() {
    if (!makeDirectory(targetDirName)) {
        logMessage("Error creating dir: '%s'\n", targetDirName);
        return false;
    }
    bool lineOpen = false;
    for (int i = 0; i < maxDirPatterns; ++i) {
        const std::string& dir = dirPatterns[i].directory;
        if (dir.empty()) continue;
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j)
            seen = dirPatterns[j].directory == dir;
        if (seen) continue;
        if (!settings.quiet) logMessage("Creating %-25s  %s", dir.c_str(), lineOpen ? "\n" : "");
        lineOpen = !lineOpen;
        for (std::size_t cut = dir.find(pathSeparator); cut != std::string::npos;
             cut = dir.find(pathSeparator, cut + 1)) {
            const std::string path =
                std::string(targetDirName) + pathSeparator + dir.substr(0, cut);
            if (!makeDirectory(path)) {
                logMessage("Error creating dir: '%s'\n", path.c_str());
                return false;
            }
        }
    }
    if (lineOpen) logMessage("\n");
    return true;
}

void logChange(const char* oldName, const std::string& title) {
    if (!settings.changes) return;
    std::string newText = title;
    applySeparator(newText);
    std::string oldText = oldName;
    if (const std::size_t dot = oldText.rfind('.'); dot != std::string::npos) oldText.resize(dot);
    if (settings.changesOnlyNew && oldText == newText) return;

    const std::string oldPart = "Old: \"" + oldText + "\"";
    const std::string newPart = "New: \"" + newText + "\"";
    const std::string line = settings.changesReversed ? oldPart + "  " + newPart + "\n"
                                                      : newPart + "  " + oldPart + "\n";
    if (!settings.quiet) logMessage("%s", line.c_str());
    if (std::FILE* log = openReport("VBoyLog", "a")) {
        std::fputs(line.c_str(), log);
        std::fclose(log);
    }
}

void placeImage(std::uint32_t crc, const char* oldName) {
    const int row = findKnown(crc, 0);
    if (row < 0) return;
    const bool renameRun = !settings.list && !settings.move;
    const bool useDirs = renameRun && settings.dirs && configurationRead;

    if (!firstPlacementDone) {
        firstPlacementDone = true;
        if (!settings.list) {
            if (!settings.inplace && !makeDirectory(targetDirName)) {
                logMessage("Error creating dir: '%s'\n", targetDirName);
                return;
            }
            if (useDirs) createTargetDirectories();
        }
    }

    const std::string title = fileTitle(row);
    logChange(oldName, title);

    if (!settings.list) {
        const std::string old = oldName;
        std::string target = settings.inplace ? "." : targetDirName;
        target += pathSeparator;
        if (renameRun) {
            const int k = useDirs ? matchPattern(row) : -1;
            if (k >= 0) target += dirPatterns[k].directory;
            std::string name = title;
            finishName(name);
            target += name;
            if (settings.fromArchive) {
                target += settings.archiveExt;
            } else if (k >= 0 && !dirPatterns[k].extension.empty()) {
                target += "." + dirPatterns[k].extension;
            } else {
                std::string ext = extensionOf(old);
                for (char& c : ext)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                target += ext;
            }
        } else {
            target += old;
        }

        MoveResult result = moveFile(old, target);
        bool duplicate = false;
        if (result == MoveResult::TargetExists && settings.inplace && !settings.secondPass) {
            // Another file still holds the name; park this one until the second pass.
            const std::string parked = std::string(".") + pathSeparator + "{Quor}" +
                                       target.substr(target.find(pathSeparator) + 1);
            temporaryNamesUsed = true;
            const MoveResult parking = moveFile(old, parked);
            duplicate = parking == MoveResult::TargetExists || parking == MoveResult::AccessDenied;
        } else {
            duplicate = result == MoveResult::TargetExists || result == MoveResult::AccessDenied;
        }

        if (duplicate) {
            logMessage("File %s already exists (Original: %s)\n", target.c_str(), oldName);
            if (!makeDirectory(dupesDirName)) {
                logMessage("Error creating dir: '%s'\n", dupesDirName);
                return;
            }
            std::string dupe = std::string(dupesDirName) + pathSeparator +
                               (renameRun ? title + extensionOf(old) : old);
            for (;;) {
                const MoveResult moved = moveFile(old, dupe);
                if (moved != MoveResult::TargetExists && moved != MoveResult::AccessDenied) break;
                if (!nextVariantName(dupe)) break;
            }
        }
    }

    if (!settings.secondPass) countPlacement(row);
}
