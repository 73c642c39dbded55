// The built-in catalogue of known Virtual Boy images, identification of an image in
// memory, the per-row counters and the collection file that keeps them between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue_index.h"

constexpr int knownImageCount = 66; // the rows compiled into the program

// The catalogue rows: "crc32 title|sha1 sha1 sha1 sha1 sha1".
extern const char* const knownImages[knownImageCount];

// Data derived from one row at start-up, plus what this and earlier runs found.
struct KnownImage {
    std::uint32_t crc = 0;
    std::uint32_t sha1[5] = {};
    std::int8_t haveCount = 0; // places in the collection that hold it, earlier runs included
    std::int8_t runCount = 0;  // places this run found
};

// One per catalogue entry: the built-in rows first, then the images an imported DAT adds.
extern std::vector<KnownImage> knownImageData;
// The built-in rows and the imported images behind one lookup.
extern CatalogueIndex catalogue;
// Rows of the catalogue: knownImageCount, plus what an imported DAT adds.
int catalogueSize();
// Whether the reports count the row: every row, or with datOnly the imported DAT's.
bool countedInReports(int row);
// The rows the reports count.
int reportedCatalogueSize();
// Not a bad dump, overdump, hack, trainer or translation by the title's flags.
bool isGoodDump(const std::string& title);
// Whether a DAT was imported (the catalogue holds images it names).
bool datImported();

// Checksums of the image last read into memory.
struct ImageIdentity {
    std::uint32_t crc = 0;
    std::uint32_t sha1[5] = {};
};
extern ImageIdentity lastIdentity;

// The one buffer holding the bytes of the image under examination.
extern unsigned char* imageBuffer;
extern std::size_t imageCapacity;
constexpr std::size_t imageBufferInitial = 2163712;
constexpr std::size_t imageBufferSlack = 65536;

// First allocation before the walk; false (and no buffer) when memory is short.
bool allocateImageBuffer();
// Makes the buffer able to hold n bytes, keeping its contents; prints
// "Oops. No memory! ..." and returns false when it cannot.
bool ensureImageBuffer(std::size_t n);
void freeImageBuffer();

// The built-in rows alone, every counter 0 (the rows themselves: builtInCatalogue in
// cartridge_id.h).
void loadKnownImages();
// Adds the DAT stored beside the program (if any) to the catalogue; before the
// collection state is loaded. false (after a message) when the store is damaged.
bool loadImportedCatalogue();
// The row's title without "<...>" and "{...}" groups: the name images are filed under.
std::string fileTitle(int row);
// A title with its "<...>" and "{...}" groups removed (either closer ends either group).
std::string withoutGroups(const std::string& title);
// The row's title as written (groups kept), without the checksum fields.
std::string rowTitle(int row);
// First row at or after start whose crc matches (and SHA-1 too when useSha1 is on and the
// row gives one); -1 if none.
int findKnown(std::uint32_t crc, int start);
bool checkImageFormat(const unsigned char* bytes, std::size_t size);
// Computes lastIdentity over the first size bytes.
void computeImageIdentity(const unsigned char* bytes, std::size_t size);

// The first row with this CRC-32, whatever its SHA-1; -1 if none.
int findCrcOnly(std::uint32_t crc);
// Images of this run whose CRC-32 is known but whose SHA-1 is not that row's.
extern int alteredDumps;

// Restores what the collection folder's record says is held (collection.h).
void loadCollectionState();
void writeCollectionFile();
void printStatistics();
