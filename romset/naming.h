// Canonical names, the rename/move of identified images and the changes log.
#pragma once

#include <cstdint>
#include <string>

// What became of an image handed to placement.
struct Placement {
    bool placed = false;    // counted (and moved, unless a list run)
    bool duplicate = false; // went to "VBoyDupes"
    std::string target;     // its new path ("" in list runs)
    std::string parked;     // the "{Quor}" name it waits under for the second pass, or ""
};

// Files the image of the catalogue row under its canonical name (or only counts it in
// list runs). archiveExt is that of the archive the image came out of, which is then
// what is renamed; empty for a plain file. member names the image inside that archive.
// Wherever the file ends up, the image is held there (collection.h). rezip (a --zip run,
// for a file that holds nothing but the image) files it as a single-member ZIP instead:
// written beside its target, read back and checked, and only then is the source removed.
Placement placeRow(int row, const char* oldName, const std::string& archiveExt = "",
                   const std::string& member = "", bool rezip = false);
// placeRow for the row findKnown gives the crc; nothing when there is none.
Placement placeImage(std::uint32_t crc, const char* oldName, const std::string& archiveExt = "");
// Applies the length rules and the separator rule in place.
void finishName(std::string& text);
// Creates "VBoyRen" and the configured pattern directories under it; false on failure.
bool createTargetDirectories();
void logChange(const char* oldName, const std::string& title);

// Result of a move that never replaces an existing file.
enum class MoveResult { Moved, TargetExists, AccessDenied, Failed };
// reason, when given, receives the system's error number of a failure.
MoveResult moveFile(const std::string& from, const std::string& to, int* reason = nullptr);
// What moveFile does when a rename meets another filesystem (EXDEV): copy into a
// temporary file beside the target, flush, check the copy's SHA-1 against the source,
// name it without replacing anything, then remove the source.
MoveResult moveAcrossFilesystems(const std::string& from, const std::string& to,
                                 int* reason = nullptr);
// The two ways moveFile falls back to where a no-replace rename is not supported:
// link then unlink, or an exclusively created claim on the name renamed over.
MoveResult moveByLink(const std::string& from, const std::string& to);
MoveResult moveByClaim(const std::string& from, const std::string& to);

// Forgets the run state of the placement step (start of a run).
void resetPlacement();
// Gives every file still parked under a "{Quor}" name its own name back (end of a run).
void returnParkedFiles();

// Run state of the placement step.
extern bool firstPlacementDone;
extern bool temporaryNamesUsed; // some file was parked under a "{Quor}" name
