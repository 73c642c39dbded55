#include "resources/artwork.h"

namespace artwork {

// Written by generate_artwork.
extern const Entry entries[];
extern const size_t entryCount;

const Entry* find(int id) {
    for (size_t i = 0; i < entryCount; ++i)
        if (entries[i].id == id) return &entries[i];
    return nullptr;
}

bool decode(int id, Picture& out) {
    const Entry* e = find(id);
    if (!e || e->width <= 0 || e->height <= 0 || e->colourCount <= 0 || e->colourCount > 256 ||
        e->runBytes % 2 != 0)
        return false;
    const size_t total = static_cast<size_t>(e->width) * e->height;
    std::vector<uint8_t> rgb;
    rgb.reserve(total * 3);
    for (size_t i = 0; i < e->runBytes; i += 2) {
        const int count = e->runs[i];
        const int index = e->runs[i + 1];
        if (index >= e->colourCount || rgb.size() / 3 + count > total) return false;
        for (int k = 0; k < count; ++k)
            rgb.insert(rgb.end(), e->colours + 3 * index, e->colours + 3 * index + 3);
    }
    if (rgb.size() != total * 3) return false;
    out.width = e->width;
    out.height = e->height;
    out.rgb = std::move(rgb);
    return true;
}

} // namespace artwork
