// What a collection holds: every known image found in the folder tree a run starts in, by
// where it lies (a file, or a member of an archive file), together with what the record
// "QuorVBoy.db" in that folder kept of earlier runs. Each place counts once, so the have,
// missing and duplicate reports describe files that exist, in this folder only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Paths are relative to the collection folder (the directory the run started in), with
// "/" between folders and no leading "./".
std::string collectionPath(const std::string& path);

// Forgets everything held (start of a run).
void resetCollection();
// A known image of the catalogue row at path (and member, inside an archive); found by
// this run's walk unless fromRecord.
void holdImage(int row, const std::string& path, const std::string& member = "",
               bool fromRecord = false);
// The walk examines this file again: what was held there is forgotten until it is
// identified anew.
void forgetFile(const std::string& path);

// One place that holds an image.
struct HeldPlace {
    std::string path;
    std::string member;
    bool foundThisRun = false;
};
// The places that hold the row, in path order.
std::vector<HeldPlace> heldPlaces(int row);
// Sets every row's haveCount (places held) and runCount (places this run found) from the
// places themselves.
void settleCounts();

// The record is kept as the run goes (rename, move and list runs): every place found,
// forgotten or about to change is appended at once, and writeCollectionFile makes it whole
// at the end. A dry run and NODB keep nothing.
void beginRecordJournal();
void endRecordJournal();
// A file holding the row's image is about to move (or be rewritten) from one place to
// another: both are recorded as places that count only if their file is there as the
// file at statOf (the source when empty) is now, so that a run killed before or after
// the move leaves a true record.
void recordMoveIntent(int row, const std::string& from, const std::string& to,
                      const std::string& fromMember, const std::string& toMember,
                      const std::string& statOf = "");

// The record's name; it lies in the collection folder.
constexpr const char* collectionRecordName = "QuorVBoy.db";
