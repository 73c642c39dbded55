// libFuzzer target: DAT text of any of the three formats, parsed from memory. What parses
// must come back whole from the fixdat written of it.
#include <cstdint>
#include <string>
#include <string_view>

#include "dat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DatImport dat;
    std::string error;
    if (!parseDatText(std::string_view(reinterpret_cast<const char*>(data), size), dat, error))
        return 0;
    DatImport again;
    if (!parseDatText(fixdatText(dat.name, dat.images), again, error)) __builtin_trap();
    if (again.images.size() != dat.images.size()) __builtin_trap();
    return 0;
}
