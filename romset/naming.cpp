// Canonical names and the rename/move of identified images.
#include "naming.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "catalogue.h"
#include "collection.h"
#include "config.h"
#include "fs_plan.h"
#include "identify.h"
#include "messages.h"
#include "one_game.h"
#include "run_settings.h"
#include "scan.h"
#include "sha1.h"
#include "test_stop.h"
#include "zip_writer.h"

bool firstPlacementDone = false;
bool temporaryNamesUsed = false;

namespace {

const char* const targetDirName = "VBoyRen";
const char* const dupesDirName = "VBoyDupes";
const char* const othersDirName = "VBoyOthers"; // --1g1r: the versions not chosen

// The way from the folder the walk is in back to the collection folder ("" at the top,
// "../" one subfolder down): a --recursive run files images from subfolders as from the top.
std::string topPrefix() {
    std::string prefix;
    const std::string& walk = currentWalkDirectory();
    for (std::size_t at = walk.find(pathSeparator); at != std::string::npos;
         at = walk.find(pathSeparator, at + 1))
        prefix += std::string("..") + pathSeparator;
    return prefix;
}

// An existing directory is fine; anything else in the way is a failure, with errno set.
bool makeDirectory(const std::string& path) {
    const int error = fsplan::makeDirectory(path);
    if (error == 0) return true;
    errno = error;
    if (error != EEXIST) return false;
    bool isDirectory = false;
    struct stat info;
    if (fsplan::dryRun() ? fsplan::exists(path, &isDirectory) && isDirectory
                         : stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    errno = ENOTDIR; // a file (or a dangling link) holds the name
    return false;
}

void directoryFailed(const std::string& path) {
    reportPlannedFailure("Error creating dir: '%s': %s\n", path.c_str(), std::strerror(errno));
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

// The extension a file keeps in the duplicates folder, as written: that of its container
// (".zip", or both of ".vb.gz"), else its own.
std::string keptExtension(const std::string& name, const std::string& archiveExt) {
    const std::size_t n = archiveExt.size();
    if (n > 0 && name.size() > n &&
        strcasecmp(name.c_str() + name.size() - n, archiveExt.c_str()) == 0)
        return name.substr(name.size() - n);
    return extensionOf(name);
}

// The containers one image may be filed in under one title: each image extension of
// the run, plain or gzipped, and the archives.
std::vector<std::string> containerExtensions() {
    std::vector<std::string> out;
    const std::string list = imageExtensionList();
    for (std::size_t at = list.find('.'); at != std::string::npos;) {
        const std::size_t next = list.find('.', at + 1);
        const std::string element = list.substr(at, next == std::string::npos ? next : next - at);
        if (element.size() > 1) {
            out.push_back(element);
            out.push_back(element + ".gz");
        }
        at = next;
    }
    for (const char* archive : {".zip", ".rar", ".7z", ".gz"})
        out.push_back(archive);
    return out;
}

// A file that holds this very image under the target's title in another container (the
// same image as "TITLE.vb" and "TITLE.zip"); "" when there is none.
std::string sameImageElsewhere(const std::string& target, const std::string& ownExt, int row,
                               std::string& member) {
    if (target.size() < ownExt.size()) return "";
    const std::string base = target.substr(0, target.size() - ownExt.size());
    for (const std::string& ext : containerExtensions()) {
        if (strcasecmp(ext.c_str(), ownExt.c_str()) == 0) continue;
        const std::string path = base + ext;
        if (!fsplan::exists(path)) continue;
        int error = 0;
        if (compareWithKnownImage(path, row, error, &member) == FileContent::sameImage) return path;
    }
    return "";
}

// The longest file name the file systems collectors use take (NAME_MAX bytes), less room
// for a "{Quor}" parking name or a duplicate's number.
constexpr std::size_t longestName = 255;
constexpr std::size_t nameRoom = 16;

// A title cut so that, with its extension, it fits a file name: DAT titles can be longer
// than any file system takes. Cut on a character boundary, no trailing space or dot.
std::string fittedTitle(std::string title, std::size_t extLength) {
    const std::size_t limit = longestName - nameRoom - std::min(extLength, longestName / 2);
    if (title.size() <= limit) return title;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
        --cut;
    title.resize(cut);
    while (!title.empty() && (title.back() == ' ' || title.back() == '.'))
        title.pop_back();
    return title;
}

std::string parentOf(const std::string& path) {
    const std::size_t cut = path.rfind(pathSeparator);
    return cut == std::string::npos ? std::string(".") + pathSeparator : path.substr(0, cut + 1);
}

// A path as the user reads it: "./x" is "x".
std::string shownPath(const std::string& path) {
    const std::string here = std::string(".") + pathSeparator;
    return path.rfind(here, 0) == 0 ? path.substr(here.size()) : path;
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
// names rather than none. linkError tells why the second name could not be made, error
// why the move failed.
MoveResult linkThenUnlink(const std::string& from, const std::string& to, int& linkError,
                          int& error) {
    linkError = 0;
    if (link(from.c_str(), to.c_str()) != 0) {
        error = linkError = errno;
        return classify(error);
    }
    if (unlink(from.c_str()) == 0) return MoveResult::Moved;
    error = errno;
    unlink(to.c_str());
    return classify(error);
}

MoveResult claimThenRename(const std::string& from, const std::string& to, int& error) {
    // Claim the name exclusively, then rename over the claim, which is ours alone.
    const int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) {
        error = errno;
        return classify(error);
    }
    close(claim);
    if (std::rename(from.c_str(), to.c_str()) == 0) return MoveResult::Moved;
    error = errno;
    unlink(to.c_str());
    return classify(error);
}

// Puts a finished file under its name without replacing anything.
MoveResult placeWithoutReplacing(const std::string& from, const std::string& to, int& error) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP)
        return classify(error);
    int linkError;
    return linkThenUnlink(from, to, linkError, error);
}

// A checked copy (or zip) of from, written beside to as temporary, takes the name to
// without replacing anything; only then does from go. On failure nothing is left but from:
// never two files where one was.
MoveResult replaceSource(const std::string& temporary, const std::string& from,
                         const std::string& to, int& error) {
    const MoveResult placed = placeWithoutReplacing(temporary, to, error);
    if (placed != MoveResult::Moved) {
        unlink(temporary.c_str());
        return placed;
    }
    if (unlink(from.c_str()) != 0) {
        error = errno;
        unlink(to.c_str());
        return classify(error);
    }
    error = 0;
    return MoveResult::Moved;
}

class Sha1 {
  public:
    void add(const unsigned char* bytes, std::size_t size) { stream_.update(bytes, size); }
    // The digest, or "" when it could not be computed.
    std::string digest() {
        const Sha1Digest value = stream_.finish();
        return stream_.ok() ? std::string(value.begin(), value.end()) : std::string();
    }

  private:
    Sha1Stream stream_;
};

// Copies from a descriptor to another, hashing what was read; false with errno set.
bool copyBytes(int in, int out, Sha1& hash) {
    static unsigned char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        hash.add(buffer, std::size_t(got));
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return false;
            done += put;
        }
    }
}

// A rename cannot cross filesystems: the file is copied into a temporary file beside
// its target, flushed to disk, read back and checked against the source's SHA-1, given
// its name without replacing anything, and only then is the source removed. Any failure
// removes the copy and leaves the source as it was.
MoveResult copyAcross(const std::string& from, const std::string& to, int& error) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = errno;
        return classify(error);
    }
    struct stat info {};
    if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISREG(info.st_mode) ? errno : EINVAL;
        close(in);
        return MoveResult::Failed;
    }
    if (access(to.c_str(), F_OK) == 0) { // a cheap early answer; the final step decides
        close(in);
        error = EEXIST;
        return MoveResult::TargetExists;
    }
    std::string temporary = parentOf(to) + ".quor-move.XXXXXX";
    const int out = mkstemp(temporary.data());
    if (out < 0) {
        error = errno;
        close(in);
        return classify(error);
    }
    auto fail = [&](int reason) {
        error = reason;
        close(out);
        unlink(temporary.c_str());
        return classify(reason);
    };

    Sha1 sourceHash;
    const bool copied = copyBytes(in, out, sourceHash);
    const int copyError = errno;
    close(in);
    if (!copied) return fail(copyError);
    fchmod(out, info.st_mode & 07777);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(out, times);
    if (fsync(out) != 0) return fail(errno);

    // What the target filesystem gives back must be what the source held.
    Sha1 copyHash;
    const int readBack = open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (readBack < 0) return fail(errno);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool reread = sink >= 0 && copyBytes(readBack, sink, copyHash);
    const int rereadError = errno;
    close(readBack);
    if (sink >= 0) close(sink);
    if (!reread) return fail(rereadError);
    const std::string expected = sourceHash.digest();
    if (expected.empty() || expected != copyHash.digest()) return fail(EIO);
    if (close(out) != 0) {
        error = errno;
        unlink(temporary.c_str());
        return classify(error);
    }

    return replaceSource(temporary, from, to, error);
}

} // namespace

MoveResult moveAcrossFilesystems(const std::string& from, const std::string& to, int* reason) {
    int ignored;
    return copyAcross(from, to, reason ? *reason : ignored);
}

MoveResult moveByLink(const std::string& from, const std::string& to) {
    int linkError, error;
    return linkThenUnlink(from, to, linkError, error);
}

MoveResult moveByClaim(const std::string& from, const std::string& to) {
    int error;
    return claimThenRename(from, to, error);
}

MoveResult moveFile(const std::string& from, const std::string& to, int* reason) {
    int ignored;
    int& error = reason ? *reason : ignored;
    error = 0;
    if (fsplan::dryRun()) {
        error = fsplan::renameNoReplace(from, to);
        return error == 0 ? MoveResult::Moved : classify(error);
    }
    if (sameEntry(from, to)) return MoveResult::Moved;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return MoveResult::Moved;
    error = errno;
    if (error == EXDEV) return copyAcross(from, to, error);
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP && error != EOPNOTSUPP)
        return classify(error);

    // This filesystem cannot rename without replacing; a link refused with EPERM or
    // ENOTSUP means it cannot make hard links either.
    int linkError;
    const MoveResult linked = linkThenUnlink(from, to, linkError, error);
    if (linkError != EPERM && linkError != ENOTSUP && linkError != EOPNOTSUPP &&
        linkError != EMLINK)
        return linked;
    return claimThenRename(from, to, error);
}

namespace {

// The image's own extension, lower case: of the plain file, of the name inside a gzip
// file, or of the archive member; ".vb" where none is given.
std::string imageExtension(const std::string& userName, const std::string& archiveExt,
                           const std::string& member) {
    std::string ext;
    if (!member.empty())
        ext = extensionOf(baseOf(member));
    else if (archiveExt.size() >= 3 && archiveExt.compare(archiveExt.size() - 3, 3, ".gz") == 0)
        ext = archiveExt.substr(0, archiveExt.size() - 3);
    else if (archiveExt.empty())
        ext = extensionOf(userName);
    if (ext.empty()) ext = ".vb";
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// The member's name in a zip: the DAT's own file name of the image where it gives one
// (what tools that check a set against the DAT look for), else the zip's own name.
std::string zipMemberName(int row, const std::string& zipPath, const std::string& imageExt,
                          bool canonical) {
    std::string name;
    if (canonical && !catalogue[row].rom.empty()) {
        name = catalogue[row].rom;
        for (char& c : name) {
            if (c == '/' || c == '\\') c = '-';
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        }
        return name;
    }
    name = baseOf(zipPath);
    name.resize(name.size() - 4); // ".zip"
    return name + imageExt;
}

// The bytes still hold the image of the row, by the checksums the run trusts.
bool holdsRow(const std::vector<unsigned char>& bytes, int row) {
    const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
    const KnownImage& known = knownImageData[std::size_t(row)];
    if (sums.crc != known.crc) return false;
    return !(settings.useSha1 && catalogue[row].hasSha1 &&
             std::memcmp(sums.sha1, known.sha1, sizeof known.sha1) != 0);
}

// Whether a file's bytes are exactly these.
bool fileHolds(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::vector<unsigned char> held(bytes.size() + 1);
    const std::size_t got = std::fread(held.data(), 1, held.size(), file);
    std::fclose(file);
    return got == bytes.size() && std::memcmp(held.data(), bytes.data(), got) == 0;
}

// Writes the archive into a temporary file in the target's folder, flushed to disk and
// checked by reading it back; "" with why set on failure (nothing is left behind).
std::string writeCheckedZip(const std::string& to, const std::vector<unsigned char>& zip,
                            const std::string& memberName, const std::vector<unsigned char>& image,
                            int& error, std::string& why) {
    std::string temporary = parentOf(to) + ".quor-zip.XXXXXX";
    const int out = mkstemp(temporary.data());
    if (out < 0) {
        error = errno;
        return "";
    }
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(out, 0666 & ~mask);
    bool written = true;
    for (std::size_t done = 0; written && done < zip.size();) {
        const ssize_t put = write(out, zip.data() + done, zip.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            written = false;
        } else {
            done += std::size_t(put);
        }
    }
    if (written && fsync(out) != 0) {
        error = errno;
        written = false;
    }
    if (close(out) != 0 && written) {
        error = errno;
        written = false;
    }
    if (written &&
        !verifySingleMemberZip(temporary, zip, memberName, image.data(), image.size(), why)) {
        why = "the written archive failed its check: " + why;
        written = false;
    }
    if (!written) {
        unlink(temporary.c_str());
        return "";
    }
    return temporary;
}

// The single-member zip of the image in from, under to. Nothing is ever replaced but the
// source itself, and that only by its own checked rewrite (an archive already under its
// name); the source is removed only once the zip is in place and checked.
MoveResult zipInto(const std::string& from, int row, const std::string& to,
                   const std::string& memberName, int& error, std::string& why) {
    error = 0;
    why.clear();
    std::vector<unsigned char> image;
    std::string inside;
    if (!readHeldImage(fsplan::source(from), image, error, inside)) {
        if (error == 0) why = "its image cannot be read again";
        return MoveResult::Failed;
    }
    if (!holdsRow(image, row)) {
        why = "it no longer holds the image it was identified as";
        return MoveResult::Failed;
    }
    const std::vector<unsigned char> zip = singleMemberZip(memberName, image.data(), image.size());
    if (zip.empty()) {
        why = "the image cannot be compressed";
        return MoveResult::Failed;
    }
    const bool alreadyZipped = fileHolds(fsplan::source(from), zip);

    if (fsplan::dryRun()) {
        // Only the name changes in the plan; the bytes a later question reads are the
        // source's, which hold the same image.
        const bool itself = fsplan::exists(to) && fsplan::source(to) == fsplan::source(from);
        if (itself) return MoveResult::Moved;
        error = fsplan::renameNoReplace(from, to);
        return error == 0 ? MoveResult::Moved : classify(error);
    }
    if (sameEntry(from, to)) {
        if (alreadyZipped) return MoveResult::Moved; // left alone
        const std::string temporary = writeCheckedZip(to, zip, memberName, image, error, why);
        if (temporary.empty()) return MoveResult::Failed;
        recordMoveIntent(row, currentWalkDirectory() + pathSeparator + from,
                         currentWalkDirectory() + pathSeparator + to, inside, memberName,
                         temporary);
        testStopPoint("zip-written");
        // The source's own name takes its checked rewrite.
        if (std::rename(temporary.c_str(), to.c_str()) == 0) return MoveResult::Moved;
        error = errno;
        unlink(temporary.c_str());
        return classify(error);
    }
    const std::string here = currentWalkDirectory() + pathSeparator;
    if (alreadyZipped) {
        recordMoveIntent(row, here + from, here + to, inside, memberName);
        return moveFile(from, to, &error);
    }
    if (fsplan::exists(to)) { // the final step decides; this spares the work
        error = EEXIST;
        return MoveResult::TargetExists;
    }
    const std::string temporary = writeCheckedZip(to, zip, memberName, image, error, why);
    if (temporary.empty()) return MoveResult::Failed;
    // The zip takes its name as it is now: the record knows it by that.
    recordMoveIntent(row, here + from, here + to, inside, memberName, temporary);
    testStopPoint("zip-written");
    return replaceSource(temporary, from, to, error);
}

} // namespace

void finishName(std::string& text) {
    // Neither Joliet nor FATX allows these in a name, whatever its length.
    if (settings.force63 || settings.forcexbox) {
        std::replace(text.begin(), text.end(), ':', '-');
        removeChars(text, "*?\"<>|");
    }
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

bool createTargetDirectories() {
    const std::string top = topPrefix() + targetDirName;
    if (!makeDirectory(top)) {
        directoryFailed(top);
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
        // Making a folder is an action: a dry run marks it as one.
        auto say = fsplan::dryRun() ? logPlannedAction : logMessage;
        if (!settings.quiet) say("Creating %-25s  %s", dir.c_str(), lineOpen ? "\n" : "");
        lineOpen = !lineOpen;
        for (std::size_t cut = dir.find(pathSeparator); cut != std::string::npos;
             cut = dir.find(pathSeparator, cut + 1)) {
            const std::string path = top + pathSeparator + dir.substr(0, cut);
            if (!makeDirectory(path)) {
                directoryFailed(path);
                return false;
            }
        }
    }
    if (lineOpen) logMessage("\n");
    return true;
}

namespace {

// One line of the changes log: the file's old and new name, each with its folder (from the
// collection folder) and extension, so that the log says where every file went.
void writeChangeLine(const char* oldName, const std::string& newText) {
    const std::string oldText = collectionPath(currentWalkDirectory() + pathSeparator + oldName);
    // changesnew: only the runs that change a file's name, wherever it went.
    if (settings.changesOnlyNew && baseOf(oldText) == baseOf(newText)) return;

    const std::string oldPart = "Old: \"" + oldText + "\"";
    const std::string newPart = "New: \"" + newText + "\"";
    const std::string line = settings.changesReversed ? oldPart + "  " + newPart + "\n"
                                                      : newPart + "  " + oldPart + "\n";
    // A name given is an action: a dry run marks the line that would be logged.
    auto say = fsplan::dryRun() ? logPlannedAction : logMessage;
    if (!settings.quiet) say("%s", line.c_str());
    appendToLog("VBoyLog", line.c_str());
}

// What a rename or move did: the name the file now has (length and separator rules, a
// numbered variant, or its own name in a move run), not the title it was filed under.
void logGivenName(const std::string& oldName, const std::string& newPath) {
    if (!settings.changes) return;
    writeChangeLine(oldName.c_str(),
                    collectionPath(currentWalkDirectory() + pathSeparator + newPath));
}

} // namespace

// A list run gives no name: the line says the one a rename would give, beside the file.
void logChange(const char* oldName, const std::string& title) {
    if (!settings.changes) return;
    std::string newText = title;
    applySeparator(newText);
    std::string ext = extensionOf(baseOf(oldName));
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string folder = collectionPath(currentWalkDirectory() + pathSeparator + oldName);
    const std::size_t slash = folder.rfind('/');
    writeChangeLine(oldName, (slash == std::string::npos ? "" : folder.substr(0, slash + 1)) +
                                 newText + ext);
}

namespace {

int targetDirError = 0; // why "VBoyRen" could not be made; 0 while it is usable

// Files parked under "{Quor}" names in the first pass, by that name, with the name the
// user gave them: messages and the changes log speak of the user's name only.
std::map<std::string, std::string> parkedFiles;

// A file parked in this run that cannot take its name goes back to the user's name.
void unpark(const std::string& current, const std::string& userName, bool parked) {
    if (!parked) return;
    int error = 0;
    if (moveFile(current, userName, &error) == MoveResult::Moved) return;
    reportPlannedFailure("Cannot give '%s' its name back: %s; it is kept as '%s'\n",
                         userName.c_str(), error ? std::strerror(error) : "the name is taken",
                         current.c_str());
}

} // namespace

namespace {

// Why the file at path no longer holds the image identified (its CRC-32 and SHA-1 as they
// were read): "" when it still does. member names the image inside an archive.
std::string changedSinceIdentified(const std::string& path, const std::string& member,
                                   const ImageIdentity& identified, bool checkSha1) {
    std::vector<unsigned char> bytes;
    std::string inside = member;
    int error = 0;
    if (!readHeldImage(path, bytes, error, inside, member.empty() ? nullptr : &member)) {
        if (error) return std::string("it can no longer be read (") + std::strerror(error) + ")";
        struct stat info;
        if (stat(path.c_str(), &info) != 0) return "it is gone";
        return "it changed after it was identified (now " + std::to_string(info.st_size) +
               " bytes, no image)";
    }
    const ImageChecksums now = computeChecksums(bytes.data(), bytes.size());
    if (now.crc == identified.crc &&
        (!checkSha1 || std::memcmp(now.sha1, identified.sha1, sizeof identified.sha1) == 0))
        return "";
    char why[160];
    std::snprintf(why, sizeof why,
                  "it changed after it was identified (now %zu bytes, CRC-32 %08x)", bytes.size(),
                  now.crc);
    return why;
}

// "VBoyDupes/TITLE.vb" -> "VBoyDupes/TITLE (2).vb"; the extension kept whole (".vb.gz").
std::string numberedVariant(const std::string& path, const std::string& ext, int number) {
    const std::string stem = path.substr(0, path.size() - ext.size());
    return stem + " (" + std::to_string(number) + ")" + ext;
}

} // namespace

void resetPlacement() {
    firstPlacementDone = false;
    temporaryNamesUsed = false;
    targetDirError = 0;
    parkedFiles.clear();
}

void returnParkedFiles() {
    for (const auto& [current, userName] : parkedFiles)
        unpark(current, userName, true);
    parkedFiles.clear();
}

Placement placeImage(std::uint32_t crc, const char* oldName, const std::string& archiveExt) {
    const int row = findKnown(crc, 0);
    if (row < 0) return Placement{};
    return placeRow(row, oldName, archiveExt);
}

Placement placeRow(int row, const char* oldName, const std::string& archiveExt,
                   const std::string& member, bool rezip) {
    Placement placement;
    // What identification read; the file is checked against it once it has moved. A
    // caller that identified nothing stands by the row's own checksums.
    ImageIdentity identified = lastIdentity;
    bool checkSha1 = true;
    if (identified.crc != knownImageData[std::size_t(row)].crc) {
        identified.crc = knownImageData[std::size_t(row)].crc;
        std::memcpy(identified.sha1, knownImageData[std::size_t(row)].sha1, sizeof identified.sha1);
        checkSha1 = catalogue[row].hasSha1 && settings.useSha1;
    }
    rezip = rezip && !settings.list;
    const bool renameRun = !settings.list && !settings.move;
    const bool useDirs = renameRun && settings.dirs && configurationRead;

    // In the second pass a file parked by this run is spoken of by its own name.
    const std::string current = oldName;
    std::string userName = current;
    bool parked = false;
    if (settings.secondPass) {
        if (const auto it = parkedFiles.find(current); it != parkedFiles.end()) {
            userName = it->second;
            parked = true;
            parkedFiles.erase(it);
        }
    }
    // The image is held wherever its file ends up, if it is still there; a parked file
    // counts once it has its place.
    const std::string walkDir = currentWalkDirectory();
    auto holdAt = [&](const std::string& where) {
        if (!fsplan::exists(where)) return;
        holdImage(row, walkDir + pathSeparator + where, member);
    };
    auto unparkAndHold = [&] {
        unpark(current, userName, parked);
        holdAt(fsplan::exists(current) ? current : userName);
    };
    // A move that is checked: recorded as under way first, and undone when the file that
    // arrived no longer holds what was identified (changed meanwhile, or a copy that went
    // wrong). false after its failure was reported.
    auto checkedMove = [&](const std::string& to, MoveResult& result, int& error) {
        recordMoveIntent(row, walkDir + pathSeparator + current, walkDir + pathSeparator + to,
                         member, member);
        result = moveFile(current, to, &error);
        if (result != MoveResult::Moved || fsplan::dryRun()) return result == MoveResult::Moved;
        const std::string why = changedSinceIdentified(to, member, identified, checkSha1);
        if (why.empty()) return true;
        int backError = 0;
        if (moveFile(to, current, &backError) == MoveResult::Moved) {
            reportPlannedFailure("Cannot %s '%s' to '%s': %s; put back as '%s'\n",
                                 settings.inplace ? "rename" : "move", userName.c_str(),
                                 shownPath(to).c_str(), why.c_str(), shownPath(current).c_str());
        } else {
            reportPlannedFailure("Cannot %s '%s' to '%s': %s; it cannot be put back (%s) and stays "
                                 "there\n",
                                 settings.inplace ? "rename" : "move", userName.c_str(),
                                 shownPath(to).c_str(), why.c_str(),
                                 backError ? std::strerror(backError) : "the name is taken");
        }
        result = MoveResult::Failed;
        return false;
    };

    if (!firstPlacementDone) {
        firstPlacementDone = true;
        if (!settings.list && !settings.inplace && !makeDirectory(topPrefix() + targetDirName)) {
            targetDirError = errno;
            directoryFailed(targetDirName);
        }
        if (!settings.list && targetDirError == 0 && useDirs) createTargetDirectories();
    }

    const std::string title = fileTitle(row);
    if (settings.list) {
        logChange(userName.c_str(), title);
        // The walk has just read it: it is there.
        holdImage(row, walkDir + pathSeparator + current, member);
        placement.placed = true;
        return placement;
    }

    // A version of a game whose chosen image is another goes to a folder of its own.
    const bool other = otherVersion(row);
    std::string target = topPrefix() + (other              ? othersDirName
                                        : settings.inplace ? "."
                                                           : targetDirName);
    if (other && !makeDirectory(target)) {
        directoryFailed(target); // the file stays where it is
        holdAt(current);
        return placement;
    }
    target += pathSeparator;
    std::string ownExt; // the extension the target was given
    if (renameRun) {
        const int k = useDirs && !other ? matchPattern(row) : -1;
        if (k >= 0) target += dirPatterns[k].directory;
        if (!archiveExt.empty()) {
            ownExt = archiveExt;
        } else if (k >= 0 && !dirPatterns[k].extension.empty()) {
            ownExt = "." + dirPatterns[k].extension;
        } else {
            ownExt = extensionOf(userName);
            for (char& c : ownExt)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string name = title;
        finishName(name);
        target += fittedTitle(name, rezip ? 4 : ownExt.size());
        target += rezip ? ".zip" : ownExt;
    } else if (rezip) {
        // A move run keeps the file's own name, as a zip.
        const std::string kept = keptExtension(userName, archiveExt);
        target += userName.substr(0, userName.size() - kept.size()) + ".zip";
    } else {
        target += userName;
    }
    if (rezip) ownExt = ".zip";
    const std::string memberName =
        rezip ? zipMemberName(row, target, imageExtension(userName, archiveExt, member), renameRun)
              : "";
    const char* verb = rezip ? "zip" : settings.inplace ? "rename" : "move";

    if (!settings.inplace && !other && targetDirError != 0) {
        reportPlannedFailure("Cannot %s '%s' to '%s': %s\n", verb, userName.c_str(), target.c_str(),
                             std::strerror(targetDirError));
        holdAt(current);
        return placement;
    }

    // The same image already filed under this title in another container makes this
    // file a duplicate, as the same container would.
    std::string heldBy, heldByMember;
    if (renameRun && !fsplan::exists(target)) {
        heldBy = sameImageElsewhere(target, ownExt, row, heldByMember);
        if (!heldBy.empty() && sameEntry(current, heldBy)) heldBy.clear();
    }

    int error = 0;
    std::string why; // a failed zip's reason, where no system error says it
    MoveResult result = MoveResult::TargetExists;
    bool changed = false; // moved, found changed and put back (reported)
    if (heldBy.empty() && rezip) {
        result = zipInto(current, row, target, memberName, error, why);
    } else if (heldBy.empty()) {
        changed = !checkedMove(target, result, error) && result == MoveResult::Failed && error == 0;
    }
    if (changed) return placement; // not the image identified: not held

    if (result == MoveResult::Moved) {
        logPlannedAction("%s '%s' to '%s'\n", verb, userName.c_str(), shownPath(target).c_str());
        logGivenName(userName, target);
        if (rezip) {
            if (fsplan::exists(target))
                holdImage(row, walkDir + pathSeparator + target, memberName);
        } else {
            holdAt(target);
        }
        testStopPoint("placed");
        placement.placed = true;
        placement.target = target;
        return placement;
    }
    if (result == MoveResult::TargetExists && heldBy.empty() && settings.inplace && !other &&
        !settings.secondPass) {
        // Another file still holds the name and may yet move away; park this one until
        // the second pass.
        // A file parked for a zip keeps its own kind of name: the second pass reads it.
        std::string parkedName = "{Quor}" + baseOf(target);
        if (rezip)
            parkedName =
                parkedName.substr(0, parkedName.size() - 4) + keptExtension(userName, archiveExt);
        const std::string parkedPath = std::string(".") + pathSeparator + parkedName;
        int parkError = 0;
        const MoveResult parking = moveFile(current, parkedPath, &parkError);
        if (parking == MoveResult::Moved) {
            temporaryNamesUsed = true;
            parkedFiles[parkedName] = userName;
            placement.placed = true;
            placement.target = target; // where the second pass puts it
            placement.parked = parkedPath;
            return placement;
        }
        if (parking != MoveResult::TargetExists) {
            reportPlannedFailure("Cannot rename '%s' to '%s': %s\n", userName.c_str(),
                                 parkedPath.c_str(), std::strerror(parkError));
            holdAt(current);
            return placement;
        }
        // A parked copy holds that name already: decide against the target right away.
    }
    if (result != MoveResult::TargetExists) {
        reportPlannedFailure("Cannot %s '%s' to '%s': %s\n", verb, userName.c_str(), target.c_str(),
                             why.empty() ? std::strerror(error) : why.c_str());
        unparkAndHold();
        return placement;
    }

    // The name is taken. Only a file holding this very image makes this one a duplicate;
    // anything else keeps its name and this file stays where it is.
    int probeError = 0;
    switch (heldBy.empty() ? compareWithKnownImage(target, row, probeError, &heldByMember)
                           : FileContent::sameImage) {
    case FileContent::sameImage:
        // It was read just now: a copy the collection holds.
        if (heldBy.empty()) heldBy = target;
        holdImage(row, walkDir + pathSeparator + heldBy, heldByMember);
        break;
    case FileContent::otherContent:
        reportPlannedFailure("Cannot %s '%s' to '%s': the name is taken by a different file\n",
                             verb, userName.c_str(), target.c_str());
        unparkAndHold();
        return placement;
    case FileContent::unreadable:
        reportPlannedFailure("Cannot %s '%s' to '%s': that name is taken and the file holding it "
                             "cannot be read (%s)\n",
                             verb, userName.c_str(), target.c_str(), std::strerror(probeError));
        unparkAndHold();
        return placement;
    }

    if (heldBy == target)
        logMessage("File %s already exists (Original: %s)\n", target.c_str(), userName.c_str());
    else
        logMessage("File %s holds the same image (Original: %s)\n", heldBy.c_str(),
                   userName.c_str());
    const std::string dupesDir = topPrefix() + dupesDirName;
    if (!makeDirectory(dupesDir)) {
        directoryFailed(dupesDir);
        unparkAndHold();
        return placement;
    }
    // A copy keeps its extension, numbered before it ("TITLE (2).vb"), so later runs
    // still see what it is; there is no last number.
    const std::string dupeExt = keptExtension(userName, archiveExt);
    const std::string firstDupe =
        dupesDir + pathSeparator +
        (renameRun ? fittedTitle(title, dupeExt.size()) + dupeExt : userName);
    std::string dupe = firstDupe;
    for (int number = 2;; ++number) {
        error = 0;
        if (!checkedMove(dupe, result, error) && result == MoveResult::Failed && error == 0)
            return placement; // changed, put back and said

        if (result == MoveResult::Moved) {
            logPlannedAction("move '%s' to '%s' (a duplicate of '%s')\n", userName.c_str(),
                             dupe.c_str(), shownPath(heldBy).c_str());
            logGivenName(userName, dupe);
            holdAt(dupe);
            testStopPoint("placed");
            placement.placed = true;
            placement.duplicate = true;
            placement.target = dupe;
            return placement;
        }
        if (result != MoveResult::TargetExists) {
            reportPlannedFailure("Cannot move '%s' to '%s': %s\n", userName.c_str(), dupe.c_str(),
                                 std::strerror(error));
            break;
        }
        dupe = numberedVariant(firstDupe, dupeExt, number);
    }
    unparkAndHold();
    return placement;
}
