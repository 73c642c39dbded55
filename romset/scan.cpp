// The directory walk and the four roads (ZIP, RAR, gzip, plain file) that bring
// candidate images into imageBuffer for identification.
#include "scan.h"

#include "catalogue.h"
#include "collection.h"
#include "config.h"
#include "folder_lock.h"
#include "fs_plan.h"
#include "gzip.h"
#include "identify.h"
#include "libarchive_reader.h"
#include "messages.h"
#include "rar.h"
#include "run_settings.h"
#include "zip.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Identification turns larger images away by their size alone; reading them first would
// only ask for memory a forged archive directory can make arbitrarily large.
constexpr std::uint32_t largestGzipImage = 2098176;

bool listMode() {
    return settings.list;
}
bool scanMode() {
    return settings.scan && !settings.list;
}
bool renameOrMoveMode() {
    return !listMode() && !scanMode();
}
bool recursiveMode() {
    return settings.listSubdirs || settings.scanSubdirs || settings.recursive;
}

// Folders a --recursive run does not take images from: the ones it files them into.
bool filingFolder(const std::string& walkDir, const std::string& entry) {
    if (!settings.recursive) return false;
    const std::string path = collectionPath(walkDir + pathSeparator + entry);
    return path == "VBoyRen" || path == "VBoyDupes" || path == "VBoyOthers" ||
           (!settings.toSortDir.empty() && path == settings.toSortDir);
}

const char* candidateList() {
    return imageExtensionList().c_str();
}

// A snapshot of the directory, sorted, so that files renamed during the walk are
// neither seen twice nor missed. A dry run sees the folder as its plan left it.
std::vector<std::string> listCurrentDirectory() {
    return fsplan::list(".");
}

std::string joinDir(const std::string& dir, const std::string& name) {
    return dir + pathSeparator + name;
}

// The current directory as seen from the starting directory, for paths in the CSV table;
// messages name a subdirectory from the one above it, as the walk always has.
std::string walkPath = ".";

// A folder the walk cannot read hides whatever it holds: that is a failure of the run.
void folderUnreadable(const std::string& entry, int error) {
    reportFailure("Cannot read folder '%s': %s\n", collectionPath(joinDir(walkPath, entry)).c_str(),
                  std::strerror(error));
}

void enterSubdirectory(const std::string& dirText, const std::string& entry, ImageSink& sink) {
    std::string name = joinDir(dirText, entry);
    logMessage("Scanning %s%c*%s\n", name.c_str(), pathSeparator, candidateList());
    int here = open(".", O_RDONLY | O_DIRECTORY);
    if (here < 0) return folderUnreadable(".", errno);
    if (DIR* listing = opendir(entry.c_str())) {
        closedir(listing);
    } else {
        folderUnreadable(entry, errno);
        close(here);
        return;
    }
    if (chdir(entry.c_str()) != 0) {
        folderUnreadable(entry, errno);
    } else {
        if (noScanMarker()) {
            logMessage("Skipping %s (noscan file found)\n", name.c_str());
        } else {
            const std::string above = walkPath;
            walkPath = joinDir(walkPath, entry);
            scanDirectory(".", sink);
            walkPath = above;
        }
        if (fchdir(here) != 0)
            logMessage("Cannot return to the directory above %s\n", name.c_str());
    }
    close(here);
}

// A member that may be an image: by the run's extensions.
bool isImageMember(const char* name, std::uint64_t) {
    return hasExtension(candidateList(), name);
}

// The file as the user finds it from the collection folder.
std::string shownName(const ImageSource& source) {
    return collectionPath(joinDir(source.dir, source.file));
}

// A file the walk cannot read is said with the system's reason and fails the run.
void cannotRead(const ImageSource& source, ImageSink& sink, const char* why) {
    reportFailure("Cannot read '%s': %s\n", shownName(source).c_str(), why);
    sink.unreadable(source);
}

// ---- archives ----

// One member as an archive's directory gives it; crc 0 when the directory has none.
struct MemberInfo {
    std::string name;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// Identifies a member whose bytes read() brings into imageBuffer; read() gives "" or why
// the bytes could not be had. A member counts only once its bytes were unpacked whole
// and passed the archive's own check (its CRC-32): a directory's word is not enough.
template <typename Read>
MemberMatch identifyMember(const ImageSource& archive, const MemberInfo& info, Read read) {
    MemberMatch result;
    result.source = archive;
    result.source.member = info.name;
    result.source.size = info.size;
    if (!worthReading(catalogue, info.size)) {
        result.match.kind = MatchKind::wrongSize;
        return result;
    }
    if (!ensureImageBuffer(std::size_t(info.size))) {
        result.readable = false;
        return result;
    }
    if (const std::string why = read(imageBuffer); !why.empty()) {
        reportFailure("Cannot read '%s' in '%s': %s\n", info.name.c_str(),
                      shownName(archive).c_str(), why.c_str());
        result.readable = false;
        return result;
    }
    result.match = identifyBytes(catalogue, imageBuffer, std::size_t(info.size), settings.useSha1);
    return result;
}

// A member whose data needs a password: named as such, never guessed at.
MemberMatch lockedMember(const ImageSource& archive, const MemberInfo& info) {
    reportFailure("Cannot read '%s' in '%s': the member is encrypted\n", info.name.c_str(),
                  shownName(archive).c_str());
    MemberMatch locked;
    locked.source = archive;
    locked.source.member = info.name;
    locked.source.size = info.size;
    locked.readable = false;
    return locked;
}

// What every archive road does once it knows its members: list and scan runs report
// each candidate as an image of its own; rename and move runs hand the whole archive on.
class ArchiveWalk {
  public:
    ArchiveWalk(const ImageSource& archive, ImageSink& sink) : archive_(archive), sink_(sink) {}

    // A member of the directory: notes programs and counts candidates. True when the
    // member is a candidate whose bytes this run needs.
    bool consider(const MemberInfo& info) {
        if (info.name.empty() || info.size == 0) return other(info);
        if (hasExtension(".exe", info.name.c_str())) program_ = true;
        if (!isImageMember(info.name.c_str(), info.size)) return other(info);
        ++candidates_;
        return true;
    }
    // A member that is no candidate: counted, since rewriting the archive around its
    // image alone would lose it. A folder holds nothing of its own.
    bool other(const MemberInfo& info) {
        if (!info.name.empty() && info.name.back() != '/') ++archive_.otherMembers;
        return false;
    }
    void add(MemberMatch member) {
        if (renameOrMoveMode()) {
            members_.push_back(std::move(member));
        } else if (member.readable) {
            sink_.image(member.source, member.match);
        } else {
            sink_.unreadable(member.source);
        }
    }
    bool program() const { return program_; }
    void finish() {
        if (renameOrMoveMode()) sink_.archive(archive_, members_, program_, candidates_);
    }

  private:
    ImageSource archive_;
    ImageSink& sink_;
    std::vector<MemberMatch> members_;
    bool program_ = false;
    int candidates_ = 0;
};

// Rename and move runs read nothing of an archive they will not rename: one with a
// program inside.
bool needBytes(const ArchiveWalk& walk) {
    return !(renameOrMoveMode() && walk.program());
}

void zipRoad(const ImageSource& archive, ImageSink& sink) {
    const char* name = archive.file.c_str();
    ZipArchive* zip = openZip(name);
    if (zip == nullptr) {
        reportFailure("%s is not a ZIP file\n", name);
        sink.unreadable(archive);
        return;
    }
    ArchiveWalk walk(archive, sink);
    std::vector<std::pair<MemberInfo, ZipEntry>> candidates;
    while (ZipEntry* entry = nextZipEntry(zip)) {
        MemberInfo info{entry->name, entry->uncompressedSize, entry->crc32};
        if (entry->crc32 == 0) { // an empty member or a folder
            walk.other(info);
            continue;
        }
        if (!walk.consider(info)) continue;
        ZipEntry copy = *entry;
        copy.name = nullptr; // the name buffer belongs to the archive's walk
        candidates.emplace_back(std::move(info), copy);
    }
    for (const auto& candidate : candidates) {
        // Named, not bound: older compilers cannot capture a structured binding.
        const MemberInfo& info = candidate.first;
        const ZipEntry& entry = candidate.second;
        if (!needBytes(walk)) break;
        // Bit 0 of the flags: the member is encrypted.
        if ((entry.flags & 1) != 0) {
            walk.add(lockedMember(archive, info));
            continue;
        }
        walk.add(identifyMember(archive, info, [&](unsigned char* buffer) -> std::string {
            switch (readZipEntry(zip, &entry, buffer)) {
            case 0: return "";
            case -2: return "its compression method is not supported";
            case -3: return "its data is damaged (it cannot be inflated)";
            case -4: return "its data fails its CRC-32 check: the member is damaged";
            default: return "it cannot be read from the archive";
            }
        }));
    }
    // Closed before placement: the archive file itself may be renamed.
    closeZip(zip);
    walk.finish();
}

// RAR 5 and 7z: libarchive reads the members in archive order; their directories give
// no CRC-32, so every candidate is read.
void libarchiveRoad(const ImageSource& archive, ImageSink& sink, const char* notText) {
    const char* name = archive.file.c_str();
    ArchiveReader reader;
    if (!reader.open(name)) {
        reportFailure("%s is not a %s file\n", name, notText);
        sink.unreadable(archive);
        return;
    }
    ArchiveWalk walk(archive, sink);
    std::vector<MemberMatch> deferred;
    ArchiveMember member;
    while (reader.next(member)) {
        const MemberInfo info{member.name, member.size, 0};
        if (!walk.consider(info)) continue;
        if (member.encrypted) {
            deferred.push_back(lockedMember(archive, info));
            continue;
        }
        deferred.push_back(identifyMember(archive, info, [&](unsigned char* buffer) {
            if (reader.read(buffer, std::size_t(member.size))) return std::string();
            return "its data is damaged (" +
                   (reader.error().empty() ? std::string("it fails the archive's check")
                                           : reader.error()) +
                   ")";
        }));
    }
    const bool damaged = reader.failed();
    reader.close();
    if (damaged) {
        // What could not be listed may hold anything: nothing in it counts, and the
        // archive stays where it is.
        reportFailure("Cannot read '%s': the archive is damaged (%s)\n", shownName(archive).c_str(),
                      reader.error().c_str());
        sink.unreadable(archive);
        return;
    }
    // A program anywhere in the archive keeps a rename run from using what was read.
    for (MemberMatch& m : deferred) {
        if (!needBytes(walk)) break;
        walk.add(std::move(m));
    }
    walk.finish();
}

void rarRoad(const ImageSource& archive, ImageSink& sink) {
    const char* name = archive.file.c_str();
    RarEntry* head = nullptr;
    if (listRar(name, &head) == 0) {
        if (isRar5File(name)) return libarchiveRoad(archive, sink, "RAR");
        if (rarHeadersEncrypted(name))
            return cannotRead(archive, sink, "its headers are encrypted");
        reportFailure("%s is not a RAR file\n", name);
        sink.unreadable(archive);
        return;
    }
    ArchiveWalk walk(archive, sink);
    std::vector<const RarEntry*> candidates;
    for (const RarEntry* entry = head; entry != nullptr; entry = entry->next) {
        if (entry->fileCrc == 0) {
            walk.other(MemberInfo{entry->name, entry->unpSize, 0});
            continue;
        }
        if (walk.consider(MemberInfo{entry->name, entry->unpSize, entry->fileCrc}))
            candidates.push_back(entry);
    }
    for (const RarEntry* entry : candidates) {
        if (!needBytes(walk)) break;
        const MemberInfo info{entry->name, entry->unpSize, entry->fileCrc};
        if (entry->encrypted) {
            walk.add(lockedMember(archive, info));
            continue;
        }
        walk.add(identifyMember(archive, info, [&](unsigned char* buffer) {
            return extractRarMember(name, entry->name, buffer, entry->unpSize, entry->fileCrc) == 0
                       ? std::string()
                       : std::string("it cannot be unpacked or fails its CRC-32 check: the "
                                     "member is damaged");
        }));
    }
    freeRarList(head);
    walk.finish();
}

// ---- gzip road ----

void gzipRoad(ImageSource source, ImageSink& sink) {
    const char* name = source.file.c_str();
    std::uint32_t crc = 0, isize = 0;
    switch (readGzipTrailer(name, crc, isize)) {
    case GzipTrailer::cannotOpen: return cannotRead(source, sink, std::strerror(errno));
    case GzipTrailer::notGzip:
        reportFailure("%s is not a GZ file\n", name);
        sink.unreadable(source);
        return;
    case GzipTrailer::truncated:
        reportFailure("Cannot read '%s': it is cut short\n", shownName(source).c_str());
        sink.unreadable(source);
        return;
    case GzipTrailer::ok: break;
    }
    if (isize > largestGzipImage &&
        !(isize <= largestCartridge && catalogue.knowsImportedSize(isize)))
        return;
    source.size = isize;
    if (!ensureImageBuffer(isize)) return;
    if (!readGzipData(name, imageBuffer, isize)) {
        reportFailure("Cannot read '%s': its data is damaged (it fails the gzip checks)\n",
                      shownName(source).c_str());
        sink.unreadable(source);
        return;
    }
    sink.image(source, identifyBytes(catalogue, imageBuffer, isize, settings.useSha1));
}

// ---- plain road ----

bool endsWith(const std::string& text, const char* tail) {
    const std::size_t m = std::strlen(tail);
    return text.size() >= m && text.compare(text.size() - m, m, tail) == 0;
}

void plainRoad(ImageSource source, ImageSink& sink) {
    const char* name = source.file.c_str();
    if (!hasExtension(candidateList(), name)) return;
    // A dry run reads a file that its plan moved from where the bytes really are.
    const std::string from = fsplan::source(source.file);
    std::FILE* file = std::fopen(from.c_str(), "rb");
    if (file == nullptr) return cannotRead(source, sink, std::strerror(errno));
    if (source.size > largestImage && !worthReading(catalogue, source.size)) {
        std::fclose(file);
        Match tooLarge;
        tooLarge.kind = MatchKind::wrongSize;
        sink.image(source, tooLarge);
        return;
    }
    if (!ensureImageBuffer(std::size_t(source.size))) {
        std::fclose(file);
        return;
    }
    // A file that shrank since the listing is identified by what it holds now.
    std::size_t got = std::fread(imageBuffer, 1, std::size_t(source.size), file);
    const int readError = std::ferror(file) ? errno : 0;
    std::fclose(file);
    if (readError != 0) return cannotRead(source, sink, std::strerror(readError));
    // List and scan runs join the further parts of a multi-part image in memory.
    if ((settings.list || settings.scan) && got >= smallestImage && got <= largestImage &&
        (endsWith(source.file, ".1") || endsWith(source.file, ".078")))
        got = joinMultipart(name, got);
    source.size = got;
    sink.image(source, identifyBytes(catalogue, imageBuffer, got, settings.useSha1));
}

// A name the walk examines: an image by its extension, or an archive.
bool isCandidateName(const char* name) {
    return hasExtension(candidateList(), name) || hasExtension(".zip", name) ||
           hasExtension(".rar", name) || hasExtension(".7z", name) || hasExtension(".gz", name);
}

// The collection folder as the system resolves it ("" when it cannot).
std::string resolvedStartDir() {
    char* resolved = realpath(startDir.c_str(), nullptr);
    if (resolved == nullptr) return "";
    std::string dir = resolved;
    std::free(resolved);
    return dir;
}

// A symbolic link is never moved: moving a relative link breaks it, and what it points
// at is a file of its own. It is said, and its target is identified when that lies in
// the collection, where it counts once.
void examineLink(const std::string& entry, const std::string& real, ImageSink& sink) {
    ImageSource source;
    source.dir = walkPath;
    source.file = entry;
    const std::string shown = collectionPath(joinDir(walkPath, entry));
    std::string pointsTo(4096, '\0');
    const ssize_t length = readlink(real.c_str(), pointsTo.data(), pointsTo.size() - 1);
    pointsTo.resize(length > 0 ? std::size_t(length) : 0);

    struct stat target;
    if (stat(real.c_str(), &target) != 0) {
        reportFailure("Cannot read '%s': it is a symbolic link to '%s': %s\n", shown.c_str(),
                      pointsTo.c_str(), std::strerror(errno));
        sink.unreadable(source);
        return;
    }
    if (!S_ISREG(target.st_mode)) return; // a device or a pipe: nothing to read
    source.size = std::uint64_t(target.st_size);
    char* resolved = realpath(real.c_str(), nullptr);
    const std::string place = resolved ? resolved : "";
    std::free(resolved);
    const std::string root = resolvedStartDir();
    if (root.empty() || place.size() <= root.size() || place.compare(0, root.size(), root) != 0 ||
        place[root.size()] != '/') {
        logMessage("%s is a symbolic link to '%s', outside this folder: left in place, not "
                   "counted\n",
                   shown.c_str(), pointsTo.c_str());
        sink.outsideLink(source);
        return;
    }
    source.linkTarget = place.substr(root.size() + 1);
    logMessage("%s is a symbolic link to '%s': left in place\n", shown.c_str(), pointsTo.c_str());
    examineFile(source, sink);
}

} // namespace

const std::string& currentWalkDirectory() {
    return walkPath;
}

bool hasExtension(const char* list, const char* name) {
    std::size_t nameLength = std::strlen(name);
    const char* element = std::strchr(list, '.');
    while (element != nullptr) {
        const char* next = std::strchr(element + 1, '.');
        std::size_t length = next ? std::size_t(next - element) : std::strlen(element);
        if (length == 1) return true;
        if (nameLength >= length) {
            const char* tail = name + nameLength - length;
            bool same = true;
            for (std::size_t i = 0; i < length && same; ++i)
                same = std::tolower(static_cast<unsigned char>(tail[i])) ==
                       std::tolower(static_cast<unsigned char>(element[i]));
            if (same) return true;
        }
        element = next;
    }
    return false;
}

bool noScanMarker() {
    for (const char* marker : {"_noscan.Quor", "_noscan.QuorVBoy"}) {
        if (std::FILE* file = std::fopen(marker, "r")) {
            std::fclose(file);
            return true;
        }
    }
    return false;
}

void scanDirectory(const char* dirText, ImageSink& sink) {
    for (const std::string& entry : listCurrentDirectory()) {
        if (entry == lockFileName) continue; // the run's own, or another collection's

        bool isDirectory = false;
        if (!fsplan::exists(entry, &isDirectory)) continue;
        struct stat info;
        const std::string real = fsplan::source(entry);
        if (lstat(real.c_str(), &info) != 0) {
            // A folder the dry run's plan made: empty, nothing to walk.
            continue;
        }
        if (S_ISLNK(info.st_mode)) {
            // Never followed into a folder: the walk could go round in a circle.
            struct stat target;
            if (stat(real.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) continue;
            if (settings.secondPass || !isCandidateName(entry.c_str())) continue;
            sink.beginFile(joinDir(walkPath, entry));
            examineLink(entry, real, sink);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (entry[0] != '.' && recursiveMode() && !filingFolder(walkPath, entry))
                enterSubdirectory(dirText, entry, sink);
            continue;
        }
        // Pipes and devices are not files: opening one could block the walk.
        if (!S_ISREG(info.st_mode)) continue;
        if (settings.secondPass && entry.find("{Quor}") == std::string::npos) continue;
        sink.beginFile(joinDir(walkPath, entry));
        ImageSource source;
        source.dir = walkPath;
        source.file = entry;
        source.size = std::uint64_t(info.st_size);
        examineFile(source, sink);
    }
}

void examineFile(const ImageSource& file, ImageSink& sink) {
    const char* name = file.file.c_str();
    // Every archive road first says plainly why a file cannot be opened; its reader would
    // only call it damaged or say nothing. The plain road says it itself.
    const bool archive = hasExtension(".zip", name) || hasExtension(".rar", name) ||
                         hasExtension(".7z", name) || hasExtension(".gz", name);
    if (archive) {
        const int probe =
            open(fsplan::source(file.file).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return cannotRead(file, sink, std::strerror(errno));
        close(probe);
    }
    ImageSource source = file;
    if (hasExtension(".zip", name)) {
        source.archiveExt = ".zip";
        zipRoad(source, sink);
    } else if (hasExtension(".rar", name)) {
        source.archiveExt = ".rar";
        rarRoad(source, sink);
    } else if (hasExtension(".7z", name)) {
        source.archiveExt = ".7z";
        libarchiveRoad(source, sink, "7z");
    } else if (hasExtension(".gz", name)) {
        // The image's own extension stays inside: "x.vb.gz" is filed as "TITLE.vb.gz".
        const std::string stem = file.file.substr(0, file.file.size() - 3);
        const std::size_t dot = stem.rfind('.');
        std::string inner;
        if (dot != std::string::npos && dot > 0 && hasExtension(candidateList(), stem.c_str()))
            inner = stem.substr(dot);
        for (char& c : inner)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        source.archiveExt = inner + ".gz";
        gzipRoad(source, sink);
    } else {
        plainRoad(source, sink);
    }
}

std::size_t countFiles(const char* directory, bool recursive) {
    std::size_t count = 0;
    for (const std::string& entry : fsplan::list(directory)) {
        if (entry == lockFileName) continue;
        const std::string path = std::string(directory) + pathSeparator + entry;
        struct stat info;
        if (stat(path.c_str(), &info) != 0) continue;
        if (S_ISREG(info.st_mode)) ++count;
        if (S_ISDIR(info.st_mode) && recursive && entry[0] != '.')
            count += countFiles(path.c_str(), true);
    }
    return count;
}

namespace {

// The name of the next part: digit style counts up the last character, letter style
// the letter before ".078". False when the character cannot count further.
bool nextPartName(std::string& part, bool letterStyle) {
    const std::size_t at = letterStyle ? part.size() - 5 : part.size() - 1;
    const auto c = static_cast<unsigned char>(part[at]);
    if (c == 0xff) return false;
    part[at] = char(c + 1);
    return true;
}

// How many bytes of a part are image: whole kilobytes, after a 512-byte header when
// the size leaves 512 over; parts of 512 bytes or less add nothing.
std::uint64_t partImageBytes(std::uint64_t partSize) {
    return partSize > 512 ? partSize - partSize % 1024 : 0;
}

} // namespace

std::size_t joinMultipart(const char* name, std::size_t size) {
    std::string first = name;
    bool letterStyle = false;
    if (first.find("A.078") != std::string::npos || first.find("a.078") != std::string::npos) {
        if (first.size() < 5 || std::toupper(static_cast<unsigned char>(first[0])) != 'S' ||
            std::toupper(static_cast<unsigned char>(first[1])) != 'F')
            return size;
        letterStyle = true;
    } else if (first.find(".1") == std::string::npos) {
        return size;
    }

    // Sizes first: an image larger than any the catalogue knows is not joined, so nothing
    // is allocated or read for it.
    std::vector<std::string> parts;
    std::uint64_t total = size;
    std::string part = first;
    while (nextPartName(part, letterStyle)) {
        struct stat info;
        if (stat(part.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) break;
        if (parts.empty()) logMessage("Scanning Multipart file %s\n", part.c_str());
        parts.push_back(part);
        total += partImageBytes(std::uint64_t(info.st_size));
    }
    if (parts.empty()) return size;
    if (total > largestImage) {
        logMessage("Multipart file %s would join to %llu bytes, more than any known image: "
                   "not joined\n",
                   name, static_cast<unsigned long long>(total));
        return size;
    }

    // The image is joined in memory only: report-only runs change nothing on disk.
    std::size_t joined = size;
    for (const std::string& path : parts) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) break;
        struct stat info;
        const std::uint64_t partSize =
            fstat(fileno(file), &info) == 0 ? std::uint64_t(info.st_size) : 0;
        const std::size_t append = std::size_t(partImageBytes(partSize));
        bool complete = joined + append <= largestImage; // the part grew since it was sized
        unsigned char skip[512];
        if (complete && append > 0) {
            if (partSize % 1024 == 512 && std::fread(skip, 1, sizeof skip, file) != sizeof skip)
                complete = false;
            else if (!ensureImageBuffer(joined + append))
                complete = false;
            else if (std::fread(imageBuffer + joined, 1, append, file) != append)
                complete = false;
            else
                joined += append;
        }
        std::fclose(file);
        if (!complete) break;
    }
    return joined;
}

// ---- what a file that holds a name already contains ----

namespace {

// The walk's own test of which member is the image of a single-image archive.
bool isCandidateMember(const char* name, std::uint32_t crc, std::uint64_t size) {
    return size != 0 && crc != 0 && isImageMember(name, size);
}

} // namespace

bool readHeldImage(const std::string& path, std::vector<unsigned char>& bytes, int& error,
                   std::string& member, const std::string* want) {
    auto wanted = [want](const char* name) { return want == nullptr || *want == name; };
    const char* name = path.c_str();
    // A file that cannot be opened says why; the readers below only say that they failed.
    const int probe = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        error = errno;
        return false;
    }
    close(probe);
    if (hasExtension(".7z", name) || (hasExtension(".rar", name) && isRar5File(name))) {
        ArchiveReader reader;
        if (!reader.open(name)) return false;
        ArchiveMember entry;
        while (reader.next(entry)) {
            if (entry.encrypted || !isCandidateMember(entry.name.c_str(), 1, entry.size) ||
                !wanted(entry.name.c_str()))
                continue;
            if (!worthReading(catalogue, entry.size)) return false;
            bytes.resize(std::size_t(entry.size));
            member = entry.name;
            return reader.read(bytes.data(), bytes.size());
        }
        return false;
    }
    if (hasExtension(".zip", name)) {
        ZipArchive* zip = openZip(name);
        if (zip == nullptr) return false;
        bool found = false;
        while (ZipEntry* entry = nextZipEntry(zip)) {
            if (entry->nameLength == 0 ||
                !isCandidateMember(entry->name, entry->crc32, entry->uncompressedSize) ||
                !wanted(entry->name))
                continue;
            if (!worthReading(catalogue, entry->uncompressedSize)) break;
            bytes.resize(std::size_t(entry->uncompressedSize) + 1);
            found = readZipEntry(zip, entry, bytes.data()) == 0;
            member = entry->name;
            bytes.resize(entry->uncompressedSize);
            break;
        }
        closeZip(zip);
        return found;
    }
    if (hasExtension(".rar", name)) {
        RarEntry* head = nullptr;
        listRar(name, &head);
        bool found = false;
        for (const RarEntry* entry = head; entry != nullptr; entry = entry->next) {
            if (!isCandidateMember(entry->name, entry->fileCrc, entry->unpSize) ||
                !wanted(entry->name))
                continue;
            if (!worthReading(catalogue, entry->unpSize)) break;
            bytes.resize(entry->unpSize);
            member = entry->name;
            found = extractRarMember(name, entry->name, bytes.data(), bytes.size(),
                                     entry->fileCrc) == 0;
            break;
        }
        freeRarList(head);
        return found;
    }
    if (hasExtension(".gz", name)) {
        std::uint32_t crc = 0, isize = 0;
        if (readGzipTrailer(name, crc, isize) != GzipTrailer::ok ||
            (isize > largestGzipImage && !worthReading(catalogue, isize)))
            return false;
        bytes.resize(isize);
        return readGzipData(name, bytes.data(), bytes.size());
    }
    std::FILE* file = std::fopen(name, "rb");
    if (file == nullptr) {
        error = errno;
        return false;
    }
    struct stat info;
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) &&
              worthReading(catalogue, std::uint64_t(info.st_size));
    if (ok) {
        bytes.resize(std::size_t(info.st_size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (!ok) error = std::ferror(file) ? EIO : 0;
    }
    std::fclose(file);
    return ok;
}

FileContent compareWithKnownImage(const std::string& path, int row, int& error,
                                  std::string* member) {
    error = 0;
    std::vector<unsigned char> bytes;
    std::string inside;
    if (!readHeldImage(fsplan::source(path), bytes, error, inside)) {
        return error != 0 ? FileContent::unreadable : FileContent::otherContent;
    }
    // The identity of the image being placed stays the last one for everyone else.
    const ImageIdentity placing = lastIdentity;
    computeImageIdentity(bytes.data(), bytes.size());
    const ImageIdentity held = lastIdentity;
    lastIdentity = placing;
    const KnownImage& known = knownImageData[row];
    if (held.crc != known.crc) return FileContent::otherContent;
    if (settings.useSha1 && catalogue[row].hasSha1 &&
        std::memcmp(held.sha1, known.sha1, sizeof held.sha1) != 0)
        return FileContent::otherContent;
    if (member) *member = inside;
    return FileContent::sameImage;
}
