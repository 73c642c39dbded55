#include "run.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue.h"
#include "collection.h"
#include "config.h"
#include "csv.h"
#include "dat.h"
#include "fs_plan.h"
#include "messages.h"
#include "naming.h"
#include "output_guard.h"
#include "progress.h"
#include "reports.h"
#include "run_settings.h"
#include "test_stop.h"

namespace {

bool scanRun() {
    return settings.scan && !settings.list;
}

// The path of a file as seen from the starting directory, without a leading "./".
std::string shownPath(const ImageSource& source) {
    std::string path = source.dir + pathSeparator + source.file;
    const std::string here = std::string(".") + pathSeparator;
    while (path.rfind(here, 0) == 0)
        path.erase(0, here.size());
    return path;
}

const char* statusText(MatchKind kind) {
    switch (kind) {
    case MatchKind::verified: return "verified";
    case MatchKind::crcOnly: return "CRC-only match";
    case MatchKind::sha1Differs: return "SHA-1 differs";
    default: return "unknown";
    }
}

// The driver of one run. Every examined image leaves one row in the CSV table.
class RunDriver : public ImageSink {
  public:
    CsvWriter* csv = nullptr;
    ProgressLine* progress = nullptr;

    // The table's rows go out at the end: a file parked under a "{Quor}" name keeps its
    // one row, which the second pass completes.
    void writeTable() {
        if (!csv) return;
        // Files the second pass did not settle went back to their own names.
        for (const auto& [parked, index] : parkedRows_)
            rows_[index].newPath = fsplan::exists(parked) ? parked : "";
        parkedRows_.clear();
        for (const CsvRow& r : rows_)
            csv->write(r);
        rows_.clear();
    }

    void beginFile(const std::string& path) override {
        // What an earlier run recorded of this file gives way to what it holds now.
        forgetFile(path);
        if (!settings.secondPass) {
            current_ = collectionPath(path);
            examined_.push_back(current_);
        }
        if (!progress) return;
        const std::string here = std::string(".") + pathSeparator;
        progress->begin(path.rfind(here, 0) == 0 ? path.substr(here.size()) : path);
    }

    void image(const ImageSource& source, const Match& match) override {
        if (match.known()) keepCurrent();
        const std::string name = scanRun() && !source.member.empty() ? source.member : source.file;
        if (!source.linkTarget.empty() && !scanRun()) return linked(source, match);
        handle(source, match, name);
    }

    void outsideLink(const ImageSource& source) override {
        keepCurrent();
        row(source, Match{}, "", false, "symbolic link");
    }

    void archive(const ImageSource& archive, const std::vector<MemberMatch>& members, bool program,
                 int candidates) override {
        const char* name = archive.file.c_str();
        // An archive holding a known image stays, and so does one that was not (or could
        // not all be) read: what it holds is not known.
        for (const MemberMatch& member : members)
            if (!member.readable || member.match.known()) keepCurrent();
        if (program) keepCurrent();
        if (!archive.linkTarget.empty()) {
            // Read through a link: what it holds counts at its target; nothing moves.
            for (const MemberMatch& member : members) {
                if (member.readable)
                    linked(member.source, member.match);
                else
                    unreadable(member.source);
            }
            return;
        }
        if (program) {
            if (candidates >= 1) {
                logMessage("Please don't rename emulator distros ... skipping %s\n", name);
                logMessage("Multiple ROMS found in %s ... skipping\n", name);
            }
            return;
        }
        if (candidates == 0) {
            logMessage("NO %s %s found in %s\n", systemName, "ROMS", name);
            return;
        }
        if (members.size() == 1) {
            // The one image of the archive: the archive is filed under its name.
            if (members[0].readable)
                handle(members[0].source, members[0].match, archive.file,
                       archive.otherMembers == 0);
            else
                unreadable(members[0].source);
            return;
        }
        // A member that could not be read may be anything: the archive stays where it is,
        // and what could be read counts there.
        bool damaged = false;
        for (const MemberMatch& member : members)
            damaged = damaged || !member.readable;
        if (damaged) {
            for (const MemberMatch& member : members) {
                if (!member.readable) {
                    unreadable(member.source);
                    continue;
                }
                if (member.match.known())
                    holdImage(member.match.entry, shownPath(member.source), member.source.member);
                row(member.source, member.match, "", isDuplicate(member.match));
            }
            logMessage("%s holds a member that cannot be read: left where it is\n", name);
            return;
        }
        // Several images: each is told, and the archive is renamed only when exactly one
        // of them is known.
        int known = 0;
        const MemberMatch* only = nullptr;
        for (const MemberMatch& member : members) {
            if (!member.readable) {
                unreadable(member.source);
                continue;
            }
            const std::string label = archive.file + " (" + member.source.member + ")";
            const Match& match = member.match;
            switch (match.kind) {
            case MatchKind::wrongSize:
                logMessage("Unrecognized image size in %s\n", label.c_str());
                break;
            case MatchKind::notAnImage:
                logMessage("NOT in %s Format --> %s\n", systemName, label.c_str());
                break;
            case MatchKind::unknown:
                logMessage("%s holds an unknown image\n", label.c_str());
                break;
            case MatchKind::sha1Differs:
                logMessage("%s: CRC matches \"%s\" but SHA-1 differs: bad or altered dump\n",
                           label.c_str(), fileTitle(match.entry).c_str());
                if (!settings.secondPass) ++alteredDumps;
                break;
            case MatchKind::verified:
            case MatchKind::crcOnly:
                logMessage("%s holds \"%s\"\n", label.c_str(), fileTitle(match.entry).c_str());
                ++known;
                only = &member;
                continue; // its row follows the decision below
            }
            row(member.source, match, "", false);
        }
        if (known == 1) {
            setIdentity(only->match);
            if (settings.zip) notZipped(name);
            const Placement placement =
                placeRow(only->match.entry, name, archive.archiveExt, only->source.member);
            row(only->source, only->match, placement.target, placement.duplicate);
            noteParked(placement);
            return;
        }
        if (known > 1) {
            logMessage("Multiple ROMS found in %s ... skipping\n", name);
            // Still held: the have report lists what the archive holds.
            for (const MemberMatch& member : members) {
                if (!member.readable || !member.match.known()) continue;
                holdImage(member.match.entry, shownPath(member.source), member.source.member);
                row(member.source, member.match, "", isDuplicate(member.match));
            }
        }
    }

    void unreadable(const ImageSource& source) override {
        keepCurrent();
        if (!csv) return;
        CsvRow r;
        r.path = shownPath(source);
        r.member = source.member;
        r.size = source.size;
        r.status = "unreadable";
        emit(std::move(r));
    }

    // --tosort: every file of the first pass that holds no known image and was read
    // whole goes into dir, under its path in the collection; a name taken there gets a
    // number ("a (2).txt"). Nothing is replaced, nothing deleted.
    void sortUnknownFiles(const std::string& dir, const RunOptions& options) {
        std::vector<std::string> unknown;
        for (const std::string& path : examined_) {
            if (keep_.count(path) || isOwnFile(path, options)) continue;
            struct stat info;
            if (lstat(fsplan::source(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            unknown.push_back(path);
        }
        if (unknown.empty()) return;
        int moved = 0;
        for (const std::string& path : unknown) {
            std::string wanted = dir;
            while (wanted.size() > 1 && wanted.back() == pathSeparator)
                wanted.pop_back();
            wanted += pathSeparator + path;
            if (!makeFolders(parentPath(wanted))) break;
            std::string target = wanted;
            for (int number = 2;; ++number) {
                int error = 0;
                const MoveResult result = moveFile(path, target, &error);
                if (result == MoveResult::Moved) {
                    if (fsplan::dryRun())
                        logPlannedAction("move '%s' to '%s' (no known image)\n", path.c_str(),
                                         target.c_str());
                    else
                        logMessage("Moved '%s' to '%s' (no known image)\n", path.c_str(),
                                   target.c_str());
                    sorted(path, target);
                    ++moved;
                    break;
                }
                if (result == MoveResult::TargetExists && number < 1000) {
                    target = numberedName(wanted, number);
                    continue;
                }
                reportPlannedFailure("Cannot move '%s' to '%s': %s\n", path.c_str(), target.c_str(),
                                     result == MoveResult::TargetExists
                                         ? "every numbered name is taken"
                                         : std::strerror(error));
                break;
            }
        }
        if (moved > 0)
            logMessage("%d %s with no known image moved to '%s'\n", moved,
                       moved == 1 ? "file" : "files", dir.c_str());
    }

  private:
    std::vector<CsvRow> rows_;
    // The files of the first pass in walk order, and those --tosort leaves where they are.
    std::vector<std::string> examined_;
    std::set<std::string> keep_;
    std::string current_;

    void keepCurrent() {
        if (!settings.secondPass) keep_.insert(current_);
    }

    // The program's own files, and hidden ones (temporary files among them), never move.
    static bool isOwnFile(const std::string& path, const RunOptions& options) {
        const std::string name = path.substr(path.rfind('/') + 1);
        if (name.empty() || name[0] == '.') return true;
        static const char* const own[] = {
            "VBoyHave.txt", "VBoyMiss.txt",     "VBoyDupesG.txt",  "VBoyDupesL.txt",
            "VBoyScan.txt", "VBoyLog.txt",      "VBoyMsgs.txt",    "Quor_ZIP.txt",
            "Quor_RAR.txt", "QuorVBoy.db",      "QuorVBoy.dat.db", "QuorInfo.cfg",
            "_noscan.Quor", "_noscan.QuorVBoy", "QuorVBoy",        "QuorVBoy.lock",
        };
        for (const char* file : own) {
            const std::string kept = file;
            // A report's temporary file is its name and a suffix.
            if (name == kept || name.rfind(kept + ".", 0) == 0) return true;
        }
        for (const std::string& output : {options.csvPath, options.fixdatPath})
            if (!output.empty() && collectionPath(output) == path) return true;
        return false;
    }

    static std::string parentPath(const std::string& path) {
        const std::size_t cut = path.rfind('/');
        return cut == std::string::npos ? "." : path.substr(0, cut);
    }

    // "dir/a.txt" -> "dir/a (2).txt"
    static std::string numberedName(const std::string& path, int number) {
        const std::size_t slash = path.rfind('/');
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        std::size_t dot = path.rfind('.');
        if (dot == std::string::npos || dot <= start) dot = path.size();
        return path.substr(0, dot) + " (" + std::to_string(number) + ")" + path.substr(dot);
    }

    // Creates every level of a folder; false (reported) when one cannot be made.
    static bool makeFolders(const std::string& path) {
        if (path == "." || path.empty()) return true;
        std::string partial = path[0] == '/' ? "/" : "";
        std::size_t at = partial.size();
        while (at <= path.size()) {
            std::size_t slash = path.find('/', at);
            if (slash == std::string::npos) slash = path.size();
            partial = path.substr(0, slash);
            at = slash + 1;
            if (partial.empty() || partial == "/" || partial == "..") continue;
            bool isDirectory = false;
            if (fsplan::exists(partial, &isDirectory)) {
                struct stat info;
                if (isDirectory ||
                    (stat(fsplan::source(partial).c_str(), &info) == 0 && S_ISDIR(info.st_mode)))
                    continue;
                reportPlannedFailure("Error creating dir: '%s': %s\n", partial.c_str(),
                                     std::strerror(ENOTDIR));
                return false;
            }
            if (const int error = fsplan::makeDirectory(partial); error != 0 && error != EEXIST) {
                reportPlannedFailure("Error creating dir: '%s': %s\n", partial.c_str(),
                                     std::strerror(error));
                return false;
            }
        }
        return true;
    }

    // The table's rows of a file now sorted away name where it went.
    void sorted(const std::string& path, const std::string& target) {
        if (!csv) return;
        bool found = false;
        for (CsvRow& r : rows_) {
            if (r.path != path) continue;
            r.newPath = target;
            found = true;
        }
        if (found) return;
        CsvRow r; // a file the walk did not read: no image by its name
        r.path = path;
        struct stat info;
        if (stat(fsplan::source(target).c_str(), &info) == 0) r.size = std::uint64_t(info.st_size);
        r.status = "unknown";
        r.newPath = target;
        rows_.push_back(std::move(r));
    }

    // An archive that holds more than its image is filed as it is: rewriting it around
    // the image alone would lose the rest.
    static void notZipped(const char* name) {
        logMessage("%s holds other files beside the image: filed as it is, not zipped\n", name);
    }

    // The row of each file parked in the first pass, by its parked path.
    std::map<std::string, std::size_t> parkedRows_;

    // Second pass: a parked file's row is the one its own name got in the first pass.
    void emit(CsvRow r) {
        if (settings.secondPass) {
            const auto it = parkedRows_.find(r.path);
            if (it != parkedRows_.end()) {
                r.path = rows_[it->second].path;
                rows_[it->second] = std::move(r);
                parkedRows_.erase(it);
                return;
            }
        }
        rows_.push_back(std::move(r));
    }

    void noteParked(const Placement& placement) {
        if (!csv || placement.parked.empty() || rows_.empty()) return;
        parkedRows_[collectionPath(currentWalkDirectory() + pathSeparator + placement.parked)] =
            rows_.size() - 1;
    }

    // An image read through a symbolic link inside the collection: held at the link's
    // target, never placed.
    void linked(const ImageSource& source, const Match& match) {
        if (match.known()) holdImage(match.entry, source.linkTarget, source.member);
        row(source, match, "", false, "symbolic link");
    }

    static void setIdentity(const Match& match) {
        lastIdentity.crc = match.sums.crc;
        std::memcpy(lastIdentity.sha1, match.sums.sha1, sizeof lastIdentity.sha1);
    }

    static bool isDuplicate(const Match& match) {
        return match.entry >= 0 && knownImageData[std::size_t(match.entry)].runCount > 1;
    }

    void handle(const ImageSource& source, const Match& match, const std::string& name,
                bool whole = true) {
        switch (match.kind) {
        case MatchKind::wrongSize:
            logMessage("Unrecognized image size in %s\n", name.c_str());
            row(source, match, "", false);
            return;
        case MatchKind::notAnImage:
            logMessage("NOT in %s Format --> %s\n", systemName, name.c_str());
            row(source, match, "", false);
            return;
        default: break;
        }
        setIdentity(match);
        const std::uint32_t crc = match.sums.crc;

        // A known CRC-32 whose SHA-1 differs is a bad or altered dump of a known game:
        // said, counted apart and never filed under that game's name.
        char note[160] = "";
        if (match.kind == MatchKind::sha1Differs) {
            if (settings.secondPass) return; // said in the first pass
            ++alteredDumps;
            std::snprintf(note, sizeof note,
                          "CRC matches \"%s\" but SHA-1 differs: bad or altered dump",
                          fileTitle(match.entry).c_str());
        }

        if (settings.rename) {
            if (*note) {
                logMessage("%s: %s\n", name.c_str(), note);
                row(source, match, "", false);
            } else if (match.known()) {
                testStopPoint("identified");
                if (settings.zip && !whole && !settings.list) notZipped(name.c_str());
                const Placement placement = placeRow(match.entry, name.c_str(), source.archiveExt,
                                                     source.member, settings.zip && whole);
                row(source, match, placement.target,
                    placement.duplicate || (settings.list && isDuplicate(match)));
                noteParked(placement);
            } else {
                row(source, match, "", false);
            }
        } else if (settings.scan) {
            row(source, match, "", false);
            if (settings.scanNew && !settings.deep && match.known()) return;
            writeScanLine(name.c_str(), crc, *note ? note : nullptr,
                          source.member.empty() ? shownPath(source)
                                                : shownPath(source) + " (" + source.member + ")");
        }
    }

    void row(const ImageSource& source, const Match& match, const std::string& target,
             bool duplicate, const char* status = nullptr) {
        if (!csv) return;
        CsvRow r;
        r.path = shownPath(source);
        r.member = source.member;
        r.size = source.size;
        const bool examined =
            match.kind != MatchKind::wrongSize && match.kind != MatchKind::notAnImage;
        r.haveCrc = examined;
        r.crc = match.sums.crc;
        r.haveSha1 = examined && match.sums.haveSha1;
        std::memcpy(r.sha1, match.sums.sha1, sizeof r.sha1);
        r.status = status ? status : duplicate ? "duplicate" : statusText(match.kind);
        if (match.entry >= 0) r.title = fileTitle(match.entry);
        r.newPath = target;
        r.newPath = collectionPath(r.newPath);
        emit(std::move(r));
    }
};

// The good dumps no run has found, as a DAT other tools complete a set from. An entry
// needs its size there (the Logiqx DTD requires it, and tools, this one included, skip a
// ROM without one): built-in rows give none unless the imported DAT named them.
void writeFixdat(const std::string& path) {
    std::vector<DatImage> missing;
    int sizeUnknown = 0;
    for (int row = 0; row < catalogueSize(); ++row) {
        if (knownImageData[std::size_t(row)].haveCount > 0 || !countedInReports(row)) continue;
        const CatalogueEntry& entry = catalogue[row];
        if (!isGoodDump(entry.title)) continue;
        if (entry.size == 0) {
            ++sizeUnknown;
            continue;
        }
        DatImage image;
        image.game = fileTitle(row);
        image.rom = entry.rom.empty() ? image.game + ".vb" : entry.rom;
        image.size = entry.size;
        image.crc = entry.crc;
        image.hasSha1 = entry.hasSha1;
        std::memcpy(image.sha1, entry.sha1, sizeof image.sha1);
        image.md5 = entry.md5;
        missing.push_back(std::move(image));
    }
    std::string error = refusalToReplace(path, OutputKind::fixdat);
    AtomicFile file;
    if (error.empty() && file.open(path, error)) {
        const std::string text = fixdatText(std::string(systemName) + " (missing)", missing);
        std::fwrite(text.data(), 1, text.size(), file.file());
        file.commit(error);
    }
    if (!error.empty()) {
        reportFailure("Cannot write '%s': %s\n", path.c_str(), error.c_str());
        return;
    }
    logMessage("Wrote %zu missing images to %s\n", missing.size(), path.c_str());
    if (sizeUnknown > 0)
        logMessage("%d missing images are not in it: their size is not known (a DAT that "
                   "names them gives it)\n",
                   sizeUnknown);
}

} // namespace

void handleImage(const ImageSource& source, const Match& match) {
    RunDriver driver;
    driver.image(source, match);
}

void identifyImage(std::size_t size, const char* name, std::uint32_t archiveCrc) {
    ImageSource source;
    source.dir = ".";
    source.file = name;
    source.size = size;
    handleImage(source, archiveCrc != 0
                            ? identifyByCrc(catalogue, archiveCrc, size)
                            : identifyBytes(catalogue, imageBuffer, size, settings.useSha1));
}

void walkDirectory() {
    RunDriver driver;
    scanDirectory(".", driver);
}

void runWalk(const RunOptions& options) {
    RunDriver driver;
    // The table is written in a dry run too: it is the plan the user asked for.
    CsvWriter csv;
    if (!options.csvPath.empty()) {
        std::string error;
        if (csv.open(options.csvPath, error))
            driver.csv = &csv;
        else
            reportFailure("Cannot write '%s': %s\n", options.csvPath.c_str(), error.c_str());
    }
    std::unique_ptr<ProgressLine> progress;
    if (!options.noProgress && !settings.quiet && ProgressLine::defaultEnabled()) {
        progress = std::make_unique<ProgressLine>();
        progress->setTotal(countFiles(".", settings.listSubdirs || settings.scanSubdirs));
        driver.progress = progress.get();
        activeProgress = progress.get();
    }

    // The record follows the run from here: killed at any point, it still says where
    // every image it found or moved lies.
    if (settings.rename) beginRecordJournal();
    const bool haveBuffer = allocateImageBuffer();
    if (haveBuffer) {
        logMessage("[%s Style Msgs, using %s]\n", settings.oldFormat ? "QuorWindows" : "New",
                   settings.useSha1 ? "SHA-1" : "CRC-32");
        logMessage("Scanning .%c*%s\n", pathSeparator, imageExtensionList().c_str());
        if (scanRun()) beginScanListing();
        scanDirectory(".", driver);
        if (temporaryNamesUsed) {
            if (chdir(startDir.c_str()) == 0) {
                settings.secondPass = true;
                scanDirectory(".", driver);
            }
            // Whatever the second pass could not settle gets its own name back.
            returnParkedFiles();
        }
        if (!options.toSortDir.empty() && !settings.list && chdir(startDir.c_str()) == 0)
            driver.sortUnknownFiles(options.toSortDir, options);
        if (progress) progress->clear();
        driver.writeTable();
        if (alteredDumps > 0)
            logMessage("%d bad or altered %s found (CRC-32 of a known image, SHA-1 "
                       "differs)\n",
                       alteredDumps, alteredDumps == 1 ? "dump" : "dumps");
    } else {
        logMessage("Failed to get memory buffers\n");
        settings.failed = true;
    }
    activeProgress = nullptr;
    progress.reset();
    freeImageBuffer();
    settleCounts();
    testStopPoint("reports");
    if (settings.rename) {
        writeMissingReport();
        writeHaveReport();
    }
    endRecordJournal();
    if (driver.csv) {
        std::string error = refusalToReplace(options.csvPath, OutputKind::csv);
        if (!error.empty() || !csv.finish(error))
            reportFailure("Cannot write '%s': %s\n", options.csvPath.c_str(), error.c_str());
    }
    if (!options.fixdatPath.empty()) writeFixdat(options.fixdatPath);
}
