#include "catalogue_index.h"

#include <algorithm>
#include <cstring>

void CatalogueIndex::clear() {
    entries_.clear();
    crcs_.clear();
    rows_.clear();
    importedSizes_.clear();
    indexed_ = true;
}

void CatalogueIndex::add(CatalogueEntry entry) {
    entries_.push_back(std::move(entry));
    indexed_ = false;
}

void CatalogueIndex::buildIndex() const {
    rows_.resize(entries_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i] = int(i);
    std::stable_sort(rows_.begin(), rows_.end(), [this](int a, int b) {
        return entries_[std::size_t(a)].crc < entries_[std::size_t(b)].crc;
    });
    crcs_.resize(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i)
        crcs_[i] = entries_[std::size_t(rows_[i])].crc;
    importedSizes_.clear();
    for (const CatalogueEntry& entry : entries_)
        if (entry.imported && entry.hasSha1 && entry.size != 0)
            importedSizes_.push_back(entry.size);
    std::sort(importedSizes_.begin(), importedSizes_.end());
    importedSizes_.erase(std::unique(importedSizes_.begin(), importedSizes_.end()),
                         importedSizes_.end());
    indexed_ = true;
}

bool CatalogueIndex::knowsImportedSize(std::uint64_t size) const {
    if (!indexed_) buildIndex();
    return std::binary_search(importedSizes_.begin(), importedSizes_.end(), size);
}

std::span<const int> CatalogueIndex::withCrc(std::uint32_t crc) const {
    if (!indexed_) buildIndex();
    const auto range = std::equal_range(crcs_.begin(), crcs_.end(), crc);
    return std::span<const int>(rows_.data() + (range.first - crcs_.begin()),
                                std::size_t(range.second - range.first));
}

void CatalogueIndex::addImported(std::vector<DatImage> images) {
    // Merged only with what was there before (the built-in rows and earlier DATs): a DAT
    // lists each image once.
    if (!indexed_) buildIndex();
    const std::size_t before = entries_.size();
    entries_.reserve(before + images.size());
    for (DatImage& image : images) {
        int known = -1;
        const auto range = std::equal_range(crcs_.begin(), crcs_.end(), image.crc);
        for (auto it = range.first; it != range.second; ++it) {
            const int index = rows_[std::size_t(it - crcs_.begin())];
            const CatalogueEntry& entry = entries_[std::size_t(index)];
            if (entry.hasSha1 && image.hasSha1 &&
                std::memcmp(entry.sha1, image.sha1, sizeof image.sha1) != 0)
                continue;
            if (entry.imported && entry.size != image.size) continue;
            known = index;
            break;
        }
        // An image an earlier DAT named keeps that DAT's name: one entry per image, so
        // the reports count it once.
        if (known >= 0 && entries_[std::size_t(known)].imported) continue;
        if (known < 0) {
            CatalogueEntry entry;
            entry.crc = image.crc;
            entry.hasSha1 = image.hasSha1;
            std::memcpy(entry.sha1, image.sha1, sizeof entry.sha1);
            entry.size = image.size;
            entry.title = std::move(image.game);
            entry.rom = std::move(image.rom);
            entry.md5 = std::move(image.md5);
            entry.family = std::move(image.family);
            entry.verified = image.verified;
            entry.badDump = image.badDump;
            entry.imported = true;
            entries_.push_back(std::move(entry));
            continue;
        }
        CatalogueEntry& entry = entries_[std::size_t(known)];
        entry.title = std::move(image.game);
        entry.rom = std::move(image.rom);
        entry.size = image.size;
        if (!image.md5.empty()) entry.md5 = std::move(image.md5);
        if (!image.family.empty()) entry.family = std::move(image.family);
        entry.verified = entry.verified || image.verified;
        entry.badDump = image.badDump;
        if (!entry.hasSha1 && image.hasSha1) {
            entry.hasSha1 = true;
            std::memcpy(entry.sha1, image.sha1, sizeof entry.sha1);
        }
        entry.imported = true;
    }
    indexed_ = false; // merged entries gained sizes; new ones need their place
}
