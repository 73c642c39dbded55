// End-of-run reports, the scan listing, the audits and the MESS CRC export.
#include "reports.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "catalogue.h"
#include "config.h"
#include "messages.h"
#include "run_settings.h"

namespace {

// The listing of one scan, written whole: it replaces the listing of the scan before.
std::unique_ptr<ReportWriter> scanListing;
bool scanListingBroken = false; // said once; no further lines are tried this run

void scanListingFailed() {
    scanListing.reset();
    scanListingBroken = true;
}

constexpr const char* scanListingHeader =
    "// VBoyScan: the images of one scan, each line naming its file (and member)\n";

// Prints every top-level group opened by `open` of every row on a line of its own.
void auditGroups(char open, char close) {
    for (int row = 0; row < knownImageCount; ++row) {
        const char* text = knownImages[row] + 9;
        int depth = 0;
        for (const char* p = text; *p; ++p) {
            if (*p == open) ++depth;
            if (depth != 0 && !settings.quiet) logMessage("%c", *p);
            if (*p == close && --depth == 0 && !settings.quiet) logMessage("\n");
        }
        if (depth != 0) logMessage("unmatched %c%c %s\n", open, close, text);
    }
}

} // namespace

void writeMissingReport() {
    std::vector<bool> missingRow(static_cast<std::size_t>(catalogueSize()));
    int missing = 0, excluded = 0;
    for (int row = 0; row < catalogueSize(); ++row) {
        if (knownImageData[std::size_t(row)].haveCount != 0 || !countedInReports(row)) continue;
        const int k = matchPattern(row);
        if (k < 0 || dirPatterns[k].countsAsMissing) {
            missingRow[std::size_t(row)] = true;
            ++missing;
        } else {
            ++excluded;
        }
    }
    char suffix[32] = "";
    if (settings.oldFormat && excluded > 0)
        std::snprintf(suffix, sizeof suffix, " (%d excluded)", excluded);
    char header[256];
    if (settings.oldFormat)
        std::snprintf(header, sizeof header, "You are missing %d of %d known %s (%s) %s%s\n\n",
                      missing, reportedCatalogueSize() - excluded, systemName, programVersion,
                      "ROMS", suffix);
    else
        std::snprintf(header, sizeof header, "You are missing %d of %d known %s %s (V%s)%s\n\n",
                      missing, reportedCatalogueSize() - excluded, systemName, "ROMS",
                      programVersion, suffix);
    logMessage("%s", header);

    ReportWriter report("VBoyMiss");
    std::FILE* file = report.file();
    if (!file) return;
    std::fprintf(file, " %s", header);
    for (int row = 0; row < catalogueSize(); ++row)
        if (missingRow[std::size_t(row)]) std::fprintf(file, "%s\n", fileTitle(row).c_str());
    report.commit();
}

void writeHaveReport() {
    int held = 0;
    for (int row = 0; row < catalogueSize(); ++row)
        held += knownImageData[std::size_t(row)].haveCount > 0 && countedInReports(row);
    // Nothing held: no listing, unless an older one would go on claiming images.
    struct stat info;
    if (held == 0 && stat(reportPath("VBoyHave").c_str(), &info) != 0) {
        writeCollectionFile(); // whole again, if the run kept it as it went
        return;
    }

    ReportWriter haveReport("VBoyHave");
    std::FILE* have = haveReport.file();
    if (!have) return;

    char header[256];
    if (settings.oldFormat)
        std::snprintf(header, sizeof header, "You have %d of %d known %s (%s) %s\n\n", held,
                      reportedCatalogueSize(), systemName, programVersion, "ROMS");
    else
        std::snprintf(header, sizeof header, "You have %d of %d known %s %s (V%s)\n\n", held,
                      reportedCatalogueSize(), systemName, "ROMS", programVersion);
    logMessage("%s", header);
    std::fprintf(have, " %s", header);
    if (settings.nodb) logMessage("NODB specified, %s was not updated\n", "QuorVBoy.db");

    int duplicates = 0;
    std::unique_ptr<ReportWriter> dupesAll;
    bool runHeaderShown = false;
    for (int row = 0; row < catalogueSize(); ++row) {
        const KnownImage& data = knownImageData[std::size_t(row)];
        if (data.haveCount <= 0 || !countedInReports(row)) continue;
        const std::string title = fileTitle(row);
        std::fprintf(have, "%s\n", title.c_str());
        if (data.haveCount > 1) {
            ++duplicates;
            if (!dupesAll) dupesAll = std::make_unique<ReportWriter>("VBoyDupesG");
            if (dupesAll->file())
                std::fprintf(dupesAll->file(), "%s [%ld copies]\n", title.c_str(),
                             long{data.haveCount});
        }
        if (data.runCount > 1) {
            if (!runHeaderShown) {
                runHeaderShown = true;
                logMessage("Multiple copies of the following were found (this session):\n");
            }
            char line[256];
            std::snprintf(line, sizeof line, "%s [%ld copies]\n", title.c_str(),
                          long{data.runCount});
            logMessage("%s", line);
            appendToLog("VBoyDupesL", line);
        }
    }
    // The collection file follows the have listing: never one without the other.
    if (haveReport.commit()) writeCollectionFile();
    if (dupesAll) dupesAll->commit();
    if (duplicates > 0)
        logMessage("%d duplicates in total were found (previous + this session)\n", duplicates);
}

void beginScanListing() {
    if (scanListing || scanListingBroken) return;
    scanListing = std::make_unique<ReportWriter>("VBoyScan");
    if (!scanListing->file() || std::fputs(scanListingHeader, scanListing->file()) < 0)
        scanListingFailed();
}

void writeScanLine(const char* name, std::uint32_t crc, const char* note,
                   const std::string& place) {
    beginScanListing();
    std::string base = name;
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    char sha1[64];
    std::snprintf(sha1, sizeof sha1, "|%08lx %08lx %08lx %08lx %08lx",
                  static_cast<unsigned long>(lastIdentity.sha1[0]),
                  static_cast<unsigned long>(lastIdentity.sha1[1]),
                  static_cast<unsigned long>(lastIdentity.sha1[2]),
                  static_cast<unsigned long>(lastIdentity.sha1[3]),
                  static_cast<unsigned long>(lastIdentity.sha1[4]));
    // Where the image lies and any note ride behind the row as a comment, so the line
    // still reads as a catalogue row.
    std::string comment = place;
    if (note) comment += (comment.empty() ? "" : ": ") + std::string(note);
    char crcText[9];
    std::snprintf(crcText, sizeof crcText, "%08lx", static_cast<unsigned long>(crc));
    const std::string line = "\"" + std::string(crcText) + " " + base + sha1 + "\"," +
                             (comment.empty() ? "" : " // " + comment) + "\n";
    if (scanListing && std::fputs(line.c_str(), scanListing->file()) < 0) {
        reportFailure("Cannot write to '%s': %s\n", reportPath("VBoyScan").c_str(),
                      std::strerror(errno));
        scanListingFailed();
    }
    if (!settings.quiet) logMessage("%s", line.c_str());
}

void closeScanListing() {
    if (scanListing) scanListing->commit(); // a failure is said by the commit
    scanListing.reset();
    scanListingBroken = false;
}

void runAudits() {
    if (settings.auditReport[1]) {
        logMessage("Joliet CD filename length errors:\n");
        bool any = false;
        // The imported DATs' titles become file names too.
        for (int row = 0; row < catalogueSize(); ++row) {
            const std::string title = fileTitle(row);
            if (title.size() > 60) {
                logMessage("[%03d] %s\n", static_cast<int>(title.size()), title.c_str());
                any = true;
            }
        }
        logMessage(any ? "\n" : "No errors found\n");
    }
    if (settings.auditReport[2]) {
        logMessage("Unmatched listings in QuorInfo.cfg\n");
        readConfiguration();
        if (!configurationRead || dirPatterns[0].pattern.empty()) {
            logMessage("QuorInfo.cfg not found or no entries for %s\n", settings.section.c_str());
        } else {
            bool any = false;
            for (int row = 0; row < knownImageCount; ++row) {
                if (matchPattern(row) < 0) {
                    logMessage("%s\n", knownImages[row] + 9);
                    any = true;
                }
            }
            logMessage(any ? "\n" : "[None found]\n");
        }
    }
    if (settings.auditReport[3]) auditGroups('(', ')');
    if (settings.auditReport[4]) auditGroups('[', ']');
    if (settings.auditReport[5]) {
        logMessage("\n");
        logMessage(" Matches  Pattern\n");
        logMessage("\n");
        int uses[maxDirPatterns] = {};
        int unmatched = 0;
        for (int row = 0; row < knownImageCount; ++row) {
            const int k = matchPattern(row);
            if (k >= 0)
                ++uses[k];
            else
                ++unmatched;
        }
        for (int i = 0; i < maxDirPatterns; ++i)
            if (!dirPatterns[i].pattern.empty())
                logMessage("%5d     %s\n", uses[i], dirPatterns[i].pattern.c_str());
        if (unmatched > 0) logMessage("\n%d Unmatched Entries (use audit2 to list)\n", unmatched);
    }
}

namespace {

// Removes the group starting at `at` (length `length`) and the character before it.
void eraseWithLeadingChar(std::string& name, std::size_t at, std::size_t length) {
    if (at > 0) {
        --at;
        ++length;
    }
    name.erase(at, length);
}

std::string messYear(std::string& name) {
    std::size_t open = name.find("(19");
    for (const char* year : {"(2000)", "(2001)", "(2002)", "(2003)", "(2004)"}) {
        if (open != std::string::npos) break;
        open = name.find(year);
    }
    if (open == std::string::npos) return "";
    for (std::size_t digits : {std::size_t{4}, std::size_t{7}}) {
        if (open + digits + 1 < name.size() && name[open + digits + 1] == ')') {
            const std::string year = name.substr(open + 1, digits) + " ";
            eraseWithLeadingChar(name, open, digits + 2);
            return year;
        }
    }
    return "";
}

std::string messStatus(std::string& name) {
    const std::size_t bad = name.find("[b"), good = name.find("[!");
    const std::size_t flag = std::min(bad, good);
    if (flag != std::string::npos) {
        const std::string status = name[flag + 1] == '!' ? "Known Good Dump" : "Known Bad Dump";
        if (!settings.messRaw) {
            const std::size_t close = name.find(']', flag);
            const std::size_t end = close == std::string::npos ? name.size() : close + 1;
            std::size_t start = flag;
            if (start > 0 && name[start - 1] == ' ') --start;
            name.erase(start, end - start);
        }
        return status;
    }
    const std::size_t brace = name.find('{');
    if (brace != std::string::npos && brace + 1 < name.size() &&
        std::isalpha(static_cast<unsigned char>(name[brace + 1]))) {
        const std::size_t close = name.find('}', brace);
        const std::string status = name.substr(
            brace + 1, close == std::string::npos ? std::string::npos : close - brace - 1);
        name.resize(brace);
        return status;
    }
    return "";
}

} // namespace

void exportMessCrc() {
    logMessage("# This MESS CRC file was generated from Dravik's Quor databases (V%s)\n",
               programVersion);
    logMessage("# Please keep this notice intact if editing this file\n");
    logMessage("# crc= Game Name | Year | Manufacturer | Emulation Status\n");
    logMessage("\n%s\n", "[vboy]");
    for (int row = 0; row < knownImageCount; ++row) {
        const std::string crcText(knownImages[row], 8);
        std::string name = rowTitle(row);
        if (const std::size_t comment = name.find('<'); comment != std::string::npos)
            name.resize(comment);
        const std::string year = settings.messRaw ? "" : messYear(name);
        const std::string status = messStatus(name);
        logMessage("%s= %s | %s| | %s%s\n", crcText.c_str(), name.c_str(), year.c_str(),
                   status.c_str(), "");
    }
}
