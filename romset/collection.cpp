// The places a collection's images lie in, and the record that keeps them between runs.
#include "collection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue.h"
#include "fs_plan.h"
#include "identify.h"
#include "messages.h"
#include "run_settings.h"
#include "scan.h"

namespace {

struct Held {
    int row = -1;
    bool foundThisRun = false;
    // The file as the record saw it; a record entry counts only while the file is still so.
    bool stamped = false;
    std::uint64_t fileSize = 0;
    std::int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
};

// By file, then by member ("" for a plain file).
std::map<std::string, std::map<std::string, Held>> places;
bool recordFound = false; // a record (of any version) was there at the start

// The record as the run goes: each place found, moved or forgotten is appended at once,
// so that a run killed at any point leaves a record the next run reads true totals from.
// Opened at the first change; the whole record is written again at the end.
bool journalWanted = false;
int journal = -1;
bool journalBroken = false;

void countIn(int row, bool found, int step) {
    KnownImage& data = knownImageData[std::size_t(row)];
    auto add = [step](std::int8_t& counter) {
        // Counters are 8-bit; settleCounts sets them exactly before the reports.
        const int value = counter + step;
        counter = std::int8_t(value > 127 ? 127 : value < 0 ? 0 : value);
    };
    add(data.haveCount);
    if (found) add(data.runCount);
}

constexpr const char* recordMagic = "QUOR 20";

// Names may hold any byte but "/" and NUL; the record keeps one entry per line.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescaped(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        out.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return out;
        at = tab + 1;
    }
}

bool parseNumber(const std::string& text, std::uint64_t& value, int base = 10) {
    if (text.empty() || text.size() > 20) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, base);
    return errno == 0 && *end == '\0' && text[0] != '-' && text[0] != '+';
}

// A record entry: "crc sha1|- size fileSize mtime path member", tab-separated.
struct RecordEntry {
    ImageChecksums sums;
    std::uint64_t size = 0, fileSize = 0;
    std::int64_t seconds = 0;
    long nanoseconds = 0;
    std::string path, member;
};

bool parseEntry(const std::string& line, RecordEntry& entry) {
    const auto f = fields(line);
    if (f.size() != 7 || f[0].size() != 8) return false;
    std::uint64_t value = 0;
    if (!parseNumber(f[0], value, 16)) return false;
    entry.sums.crc = std::uint32_t(value);
    if (f[1] != "-") {
        if (f[1].size() != 40) return false;
        for (int word = 0; word < 5; ++word) {
            if (!parseNumber(f[1].substr(std::size_t(word) * 8, 8), value, 16)) return false;
            entry.sums.sha1[word] = std::uint32_t(value);
        }
        entry.sums.haveSha1 = true;
    }
    if (!parseNumber(f[2], entry.size) || !parseNumber(f[3], entry.fileSize)) return false;
    const std::size_t dot = f[4].find('.');
    std::uint64_t seconds = 0, nanoseconds = 0;
    if (dot == std::string::npos || !parseNumber(f[4].substr(0, dot), seconds) ||
        !parseNumber(f[4].substr(dot + 1), nanoseconds) || nanoseconds >= 1000000000u)
        return false;
    entry.seconds = std::int64_t(seconds);
    entry.nanoseconds = long(nanoseconds);
    if (!unescaped(f[5], entry.path) || !unescaped(f[6], entry.member)) return false;
    // Only places inside the collection folder.
    return !entry.path.empty() && entry.path[0] != '/' && entry.path != ".." &&
           entry.path.rfind("../", 0) != 0 && entry.path.find("/../") == std::string::npos;
}

// The record's line of a place: "crc sha1 size fileSize mtime path member", with the
// file as it is now; "" when the file is not there.
std::string entryLine(int row, const std::string& path, const std::string& member,
                      const struct stat* as = nullptr) {
    struct stat info;
    if (as) {
        info = *as;
    } else if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return "";
    }
    const CatalogueEntry& entry = catalogue[row];
    char sha1[41] = "-";
    if (entry.hasSha1)
        std::snprintf(sha1, sizeof sha1, "%08x%08x%08x%08x%08x", entry.sha1[0], entry.sha1[1],
                      entry.sha1[2], entry.sha1[3], entry.sha1[4]);
    char head[128];
    std::snprintf(head, sizeof head, "%08x\t%s\t%llu\t%llu\t%lld.%09ld\t", entry.crc, sha1,
                  static_cast<unsigned long long>(entry.size),
                  static_cast<unsigned long long>(info.st_size),
                  static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec);
    return head + escaped(path) + "\t" + escaped(member) + "\n";
}

bool anyPlace() {
    for (const auto& [path, members] : places)
        if (!members.empty()) return true;
    return false;
}

bool writeWholeRecord();

// What a damaged record lost of the folders runs file images into (they are not walked by
// rename, move or list runs) is looked up there again: each file that holds a known image
// is held as a recorded place, so that the record written at the end is whole and true.
void recountFilingFolders() {
    namespace fs = std::filesystem;
    for (const char* folder : {"VBoyRen", "VBoyDupes", "VBoyOthers"}) {
        std::error_code error;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                            error);
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const std::string path = collectionPath(it->path().string());
            const std::string name = it->path().filename().string();
            std::error_code ignored;
            if (name.empty() || name[0] == '.' || !it->is_regular_file(ignored) ||
                it->is_symlink(ignored))
                continue;
            if (places.count(path)) continue; // the record still knows it
            std::vector<unsigned char> bytes;
            std::string member;
            int readError = 0;
            if (!readHeldImage(path, bytes, readError, member)) continue;
            const Match match =
                identifyBytes(catalogue, bytes.data(), bytes.size(), settings.useSha1);
            if (match.known()) holdImage(match.entry, path, member, true);
        }
    }
}

// Appends lines to the record, writing it whole first when this run has not yet.
void journalAppend(const std::string& lines) {
    if (!journalWanted || journalBroken || lines.empty() || fsplan::dryRun() || settings.nodb)
        return;
    if (journal < 0) {
        // Whole first: an older version becomes this one, and what this run found so far
        // is in it; from here on each change is one more line.
        if (!writeWholeRecord()) {
            journalBroken = true;
            return;
        }
        journal = open(collectionRecordName, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
        if (journal < 0) {
            journalBroken = true;
            return;
        }
        // The lines follow all the same: a move's intent is in no place yet.
    }
    // One write: a line is in the record whole or not at all.
    for (std::size_t done = 0; done < lines.size();) {
        const ssize_t put = write(journal, lines.data() + done, lines.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            journalBroken = true;
            reportFailure("Cannot write to '%s': %s\n", collectionRecordName,
                          std::strerror(put < 0 ? errno : EIO));
            return;
        }
        done += std::size_t(put);
    }
}

} // namespace

void beginRecordJournal() {
    journalWanted = true;
    journalBroken = false;
}

void endRecordJournal() {
    journalWanted = false;
    if (journal >= 0) close(journal);
    journal = -1;
}

void recordMoveIntent(int row, const std::string& rawFrom, const std::string& rawTo,
                      const std::string& fromMember, const std::string& toMember,
                      const std::string& statOf) {
    if (row < 0 || row >= catalogueSize()) return;
    const std::string from = collectionPath(rawFrom), to = collectionPath(rawTo);
    struct stat info;
    if (lstat(statOf.empty() ? rawFrom.c_str() : statOf.c_str(), &info) != 0) return;
    // Both places held tentatively: whichever holds the file when the next run looks counts,
    // and the other is dropped without a word.
    const std::string toLine = entryLine(row, to, toMember, &info);
    struct stat fromInfo;
    const std::string fromLine = from != to && lstat(rawFrom.c_str(), &fromInfo) == 0
                                     ? entryLine(row, from, fromMember, &fromInfo)
                                     : "";
    journalAppend("?\t" + toLine + (fromLine.empty() ? "" : "?\t" + fromLine));
}

std::string collectionPath(const std::string& path) {
    std::string out;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find(pathSeparator, at);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(at, slash - at);
        if (part == ".." && !out.empty() && out != ".." && !out.ends_with("/..")) {
            // A subfolder's way back to the top: "sub/../VBoyRen" is "VBoyRen".
            const std::size_t cut = out.rfind('/');
            out.erase(cut == std::string::npos ? 0 : cut);
        } else if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        at = slash + 1;
    }
    return out;
}

void resetCollection() {
    places.clear();
    recordFound = false;
}

void holdImage(int row, const std::string& rawPath, const std::string& member, bool fromRecord) {
    if (row < 0 || row >= catalogueSize()) return;
    const std::string path = collectionPath(rawPath);
    Held& held = places[path][member];
    if (held.row >= 0) {
        if (held.row == row && (held.foundThisRun || fromRecord)) return;
        countIn(held.row, held.foundThisRun, -1);
    }
    held = Held{};
    held.row = row;
    held.foundThisRun = !fromRecord;
    countIn(row, held.foundThisRun, +1);
    if (!fromRecord) journalAppend(entryLine(row, path, member));
}

void forgetFile(const std::string& rawPath) {
    const auto it = places.find(collectionPath(rawPath));
    if (it == places.end()) return;
    for (const auto& [member, held] : it->second)
        countIn(held.row, held.foundThisRun, -1);
    const bool any = !it->second.empty();
    places.erase(it);
    if (any) journalAppend("-\t" + escaped(collectionPath(rawPath)) + "\n");
}

std::vector<HeldPlace> heldPlaces(int row) {
    std::vector<HeldPlace> out;
    for (const auto& [path, members] : places)
        for (const auto& [member, held] : members)
            if (held.row == row) out.push_back(HeldPlace{path, member, held.foundThisRun});
    return out;
}

void settleCounts() {
    std::vector<int> have(knownImageData.size()), run(knownImageData.size());
    for (const auto& [path, members] : places)
        for (const auto& [member, held] : members) {
            ++have[std::size_t(held.row)];
            if (held.foundThisRun) ++run[std::size_t(held.row)];
        }
    for (std::size_t row = 0; row < knownImageData.size(); ++row) {
        knownImageData[row].haveCount = std::int8_t(have[row] > 127 ? 127 : have[row]);
        knownImageData[row].runCount = std::int8_t(run[row] > 127 ? 127 : run[row]);
    }
}

void loadCollectionState() {
    resetCollection();
    if (settings.nodb) {
        logMessage("NODB specified, ignoring %s\n", collectionRecordName);
        return;
    }
    std::FILE* record = openReport(collectionRecordName, "rb");
    if (!record) {
        if (!settings.messExport) logMessage("Unable to open %s\n", collectionRecordName);
        return;
    }
    recordFound = true;
    std::string text;
    char buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, record)) > 0;)
        text.append(buffer, got);
    std::fclose(record);

    // Another version (the CRC list of older programs) says nothing of where images lie:
    // it is replaced at the end of the run.
    // Runs that report write the record whole again at their end: said, so that a damaged
    // record is known to be rebuilt from what the folder holds.
    const bool rebuilt = settings.rename || settings.list;
    const char* rebuiltText =
        rebuilt ? "; the record is written whole again at the end of this run" : "";
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string::npos && !text.empty() &&
        std::string(recordMagic).rfind(text, 0) == 0) {
        // Cut off inside its first line: nothing of it can be read.
        logMessage("%s is cut off in its first line (a write was interrupted): nothing of it "
                   "is read%s\n",
                   collectionRecordName, rebuiltText);
        if (rebuilt) recountFilingFolders();
        return;
    }
    if (firstEnd == std::string::npos || text.compare(0, firstEnd, recordMagic) != 0) return;
    if (!settings.messExport) logMessage("Found %s.db, Ignoring %s\n", programName, "VBoyHave");

    // The lines in order: a later line about a place replaces what an earlier one said
    // (a run appends as it goes), "-" forgets a file, "?" holds a place only if its file
    // is there as described (a move that was under way).
    struct Recorded {
        RecordEntry entry;
        bool tentative = false;
    };
    std::map<std::string, std::map<std::string, Recorded>> recorded;
    int unreadable = 0;
    bool cutOff = false;
    std::size_t at = firstEnd + 1;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            cutOff = true; // the last line was being written when the writer stopped
            break;
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("-\t", 0) == 0) {
            std::string path;
            if (unescaped(line.substr(2), path))
                recorded.erase(path);
            else
                ++unreadable;
            continue;
        }
        Recorded entry;
        if (line.rfind("?\t", 0) == 0) {
            entry.tentative = true;
            line.erase(0, 2);
        }
        if (!parseEntry(line, entry.entry)) {
            ++unreadable;
            continue;
        }
        recorded[entry.entry.path][entry.entry.member] = entry;
    }
    if (cutOff)
        logMessage("%s ends in a cut-off line (a write was interrupted): that line is left out%s\n",
                   collectionRecordName, rebuiltText);
    if (unreadable > 0)
        logMessage("%d %s of %s cannot be read and %s left out%s\n", unreadable,
                   unreadable == 1 ? "line" : "lines", collectionRecordName,
                   unreadable == 1 ? "is" : "are", rebuiltText);

    for (const auto& [path, members] : recorded) {
        for (const auto& [member, item] : members) {
            const RecordEntry& entry = item.entry;
            const Match match =
                matchChecksums(catalogue, entry.sums, entry.size, entry.sums.haveSha1);
            if (!match.known()) continue; // the DAT that named it is gone
            const std::string title = fileTitle(match.entry);
            const std::string shown =
                entry.member.empty() ? entry.path : entry.path + " (" + entry.member + ")";
            struct stat info;
            if (lstat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                if (!item.tentative)
                    logMessage("%s (\"%s\") is gone since the last run\n", shown.c_str(),
                               title.c_str());
                continue;
            }
            if (std::uint64_t(info.st_size) != entry.fileSize ||
                std::int64_t(info.st_mtim.tv_sec) != entry.seconds ||
                info.st_mtim.tv_nsec != entry.nanoseconds) {
                if (item.tentative) continue; // another file took the name
                // Touched, or changed: what it holds now decides.
                int error = 0;
                std::string inside;
                if (compareWithKnownImage(entry.path, match.entry, error, &inside) ==
                        FileContent::sameImage &&
                    inside == entry.member) {
                    holdImage(match.entry, entry.path, entry.member, true);
                    continue;
                }
                logMessage("%s (\"%s\") is gone since the last run: the file has changed\n",
                           shown.c_str(), title.c_str());
                continue;
            }
            holdImage(match.entry, entry.path, entry.member, true);
        }
    }
    if ((cutOff || unreadable > 0) && rebuilt) recountFilingFolders();
}

namespace {

bool writeWholeRecord() {
    ReportWriter report(collectionRecordName);
    std::FILE* file = report.file();
    if (!file) return false;
    std::fprintf(file, "%s\n", recordMagic);
    for (const auto& [path, members] : places) {
        struct stat info;
        if (fsplan::dryRun() || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        for (const auto& [member, held] : members)
            std::fputs(entryLine(held.row, path, member, &info).c_str(), file);
    }
    return report.commit();
}

} // namespace

void writeCollectionFile() {
    if (settings.nodb) return;
    // A folder with nothing known gets no record, unless one is there to be corrected.
    if (!anyPlace() && !recordFound && journal < 0) return;
    // The appended lines end here: the record is whole again.
    if (journal >= 0) {
        close(journal);
        journal = -1;
    }
    journalWanted = false;
    writeWholeRecord();
}
