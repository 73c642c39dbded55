// The catalogue as data: the built-in rows and the images of an imported DAT in one
// list, looked up by CRC-32 through an index.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dat.h"

struct CatalogueEntry {
    std::uint32_t crc = 0;
    bool hasSha1 = false;
    std::uint32_t sha1[5] = {};
    std::uint64_t size = 0; // 0 when not known (the built-in rows do not say)
    std::string title;      // as listed: the row's title with its groups, or the DAT's name
    std::string rom;        // the DAT's own file name of the image, or empty
    std::string md5;        // from the DAT, or empty
    bool builtIn = false;   // one of the rows compiled into the program
    bool imported = false;  // named by the imported DAT
    // The game the image is a version of (a DAT's parent/clone family, or a built-in
    // title without its region and flags), and what its DAT or title says of the dump.
    std::string family;
    bool verified = false;
    bool badDump = false;
};

class CatalogueIndex {
  public:
    void clear();
    void add(CatalogueEntry entry);
    // Adds a DAT's images: where an entry already knows an image (same CRC-32, and the
    // same SHA-1 where both give one) the DAT's name and details replace its own;
    // every other image is appended.
    void addImported(std::vector<DatImage> images);

    int size() const { return int(entries_.size()); }
    const CatalogueEntry& operator[](int index) const { return entries_[std::size_t(index)]; }
    // The entries with this CRC-32, in catalogue order (empty when none).
    std::span<const int> withCrc(std::uint32_t crc) const;
    // Whether an imported entry with a SHA-1 has this size: only then is a file of a size
    // no cartridge image has worth reading.
    bool knowsImportedSize(std::uint64_t size) const;

  private:
    void buildIndex() const;

    std::vector<CatalogueEntry> entries_;
    // Entry numbers sorted by CRC-32 (then by number), and their CRCs beside them: one
    // allocation for the whole catalogue, rebuilt after entries were added.
    mutable std::vector<std::uint32_t> crcs_;
    mutable std::vector<int> rows_;
    mutable std::vector<std::uint64_t> importedSizes_; // sorted, each once
    mutable bool indexed_ = true;
};
