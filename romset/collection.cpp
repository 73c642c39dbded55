// The places a collection's images lie in, and the record that keeps them between runs.
#include "collection.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sys/stat.h>

#include "catalogue.h"
#include "fs_plan.h"
#include "identify.h"
#include "messages.h"
#include "run_settings.h"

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

} // namespace

std::string collectionPath(const std::string& path) {
    std::string out;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t slash = path.find(pathSeparator, at);
        if (slash == std::string::npos) slash = path.size();
        const std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") {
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
}

void forgetFile(const std::string& rawPath) {
    const auto it = places.find(collectionPath(rawPath));
    if (it == places.end()) return;
    for (const auto& [member, held] : it->second)
        countIn(held.row, held.foundThisRun, -1);
    places.erase(it);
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
    const std::size_t firstEnd = text.find('\n');
    if (firstEnd == std::string::npos || text.compare(0, firstEnd, recordMagic) != 0) return;
    if (!settings.messExport) logMessage("Found %s.db, Ignoring %s\n", programName, "VBoyHave");

    std::size_t at = firstEnd + 1;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) break; // a torn last line
        RecordEntry entry;
        const bool parsed = parseEntry(text.substr(at, end - at), entry);
        at = end + 1;
        if (!parsed) continue;
        const Match match = matchChecksums(catalogue, entry.sums, entry.size, entry.sums.haveSha1);
        if (!match.known()) continue; // the DAT that named it is gone
        const std::string title = fileTitle(match.entry);
        const std::string shown =
            entry.member.empty() ? entry.path : entry.path + " (" + entry.member + ")";
        struct stat info;
        if (lstat(entry.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            logMessage("%s (\"%s\") is gone since the last run\n", shown.c_str(), title.c_str());
            continue;
        }
        if (std::uint64_t(info.st_size) != entry.fileSize ||
            std::int64_t(info.st_mtim.tv_sec) != entry.seconds ||
            info.st_mtim.tv_nsec != entry.nanoseconds) {
            logMessage("%s (\"%s\") has changed since the last run; it counts again once a run "
                       "examines it\n",
                       shown.c_str(), title.c_str());
            continue;
        }
        holdImage(match.entry, entry.path, entry.member, true);
    }
}

void writeCollectionFile() {
    if (settings.nodb) return;
    bool any = false;
    for (const auto& [path, members] : places)
        any = any || !members.empty();
    // A folder with nothing known gets no record, unless one is there to be corrected.
    if (!any && !recordFound) return;
    ReportWriter report(collectionRecordName);
    std::FILE* file = report.file();
    if (!file) return;
    std::fprintf(file, "%s\n", recordMagic);
    for (const auto& [path, members] : places) {
        struct stat info;
        if (fsplan::dryRun() || lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        for (const auto& [member, held] : members) {
            const CatalogueEntry& entry = catalogue[held.row];
            char sha1[41] = "-";
            if (entry.hasSha1)
                std::snprintf(sha1, sizeof sha1, "%08x%08x%08x%08x%08x", entry.sha1[0],
                              entry.sha1[1], entry.sha1[2], entry.sha1[3], entry.sha1[4]);
            std::fprintf(file, "%08x\t%s\t%llu\t%llu\t%lld.%09ld\t%s\t%s\n", entry.crc, sha1,
                         static_cast<unsigned long long>(entry.size),
                         static_cast<unsigned long long>(info.st_size),
                         static_cast<long long>(info.st_mtim.tv_sec), info.st_mtim.tv_nsec,
                         escaped(path).c_str(), escaped(member).c_str());
        }
    }
    report.commit();
}
