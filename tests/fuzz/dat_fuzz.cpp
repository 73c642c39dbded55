// libFuzzer target: DAT text of any of the three formats, parsed from memory. What parses
// must come back from the fixdat written of it: every image of a known size (a size of 0
// means unknown and is written without one, which an import then skips).
#include <cstdint>
#include <string>
#include <string_view>

#include "dat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DatImport dat;
    std::string error;
    if (!parseDatText(std::string_view(reinterpret_cast<const char*>(data), size), dat, error))
        return 0;
    std::size_t sized = 0;
    for (const DatImage& image : dat.images)
        sized += image.size != 0;
    DatImport again;
    const bool read = parseDatText(fixdatText(dat.name, dat.images), again, error);
    if (sized == 0) return 0; // nothing an import keeps: the fixdat is refused as empty
    if (!read || again.images.size() != sized) __builtin_trap();
    return 0;
}
