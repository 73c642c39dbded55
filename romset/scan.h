// The directory walk and the roads that bring candidate images into imageBuffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "identify.h"

// Where an image was found.
struct ImageSource {
    std::string dir;        // the walk's name of the current directory: "." at the top
    std::string file;       // the file in the current directory
    std::string member;     // the member inside an archive; empty for a plain file
    std::string archiveExt; // ".zip", ".rar", ".7z" or ".gz" for an archive; else empty
    std::uint64_t size = 0; // of the image (of the file for a plain file)
    // A symbolic link inside the collection: the place of its target (relative to the
    // collection folder). The link is read, never moved.
    std::string linkTarget;
    // An archive: how many of its files are no candidate image (folders aside).
    std::size_t otherMembers = 0;
};

struct MemberMatch {
    ImageSource source;
    Match match;
    bool readable = true;
};

// What the walk finds goes here; the walk itself never places or reports.
class ImageSink {
  public:
    virtual ~ImageSink() = default;
    // A file is about to be examined; path is dir and file joined.
    virtual void beginFile(const std::string& path) = 0;
    // One image identified: a plain or gzip file, or a member in a list or scan run.
    virtual void image(const ImageSource& source, const Match& match) = 0;
    // An archive in a rename or move run with its candidate members identified (none when
    // it holds a program, which keeps it from being renamed).
    virtual void archive(const ImageSource& archive, const std::vector<MemberMatch>& members,
                         bool program, int candidates) = 0;
    // A file or member that could not be read (its message is printed already).
    virtual void unreadable(const ImageSource& source) = 0;
    // A symbolic link that is not examined: its target lies outside the collection.
    virtual void outsideLink(const ImageSource&) {}
};

// Walks the current directory; dirText ("." at the top) names it in messages and paths.
void scanDirectory(const char* dirText, ImageSink& sink);
// The directory the walk is in, as seen from where it started ("." at the top).
const std::string& currentWalkDirectory();
// Sends one file down the ZIP, RAR, 7z, gzip or plain road.
void examineFile(const ImageSource& file, ImageSink& sink);
// Regular files under a directory (the walk's total for the progress line).
std::size_t countFiles(const char* directory, bool recursive);
// True when the current directory holds a "_noscan.Quor" or "_noscan.QuorVBoy" marker.
bool noScanMarker();
// Extension test over a list such as ".vb.bin" (see extList).
bool hasExtension(const char* list, const char* name);
// Joins the further parts of a multi-part image (name ends in ".1" or ".078") onto the
// image in imageBuffer, in memory only; returns the new size (size unchanged when nothing
// was joined, also when the joined image would be larger than any known image).
std::size_t joinMultipart(const char* name, std::size_t size);

// What a file that already holds an image's target name contains, measured against the
// catalogue row being placed (the checksums the run trusts: CRC-32, and SHA-1 unless the
// run trusts CRC-32 alone).
enum class FileContent { sameImage, otherContent, unreadable };
// error receives the system's reason when the file cannot be read; member, the member
// that holds the image when the file is an archive.
FileContent compareWithKnownImage(const std::string& path, int row, int& error,
                                  std::string* member = nullptr);
// The bytes of the one image a file holds: the file itself, or the first candidate member
// of an archive (named in member). False when there is none within the sizes the
// catalogue knows; error then holds the system's reason when the file could not be read.
// With want, the member of that name rather than the first.
bool readHeldImage(const std::string& path, std::vector<unsigned char>& bytes, int& error,
                   std::string& member, const std::string* want = nullptr);
