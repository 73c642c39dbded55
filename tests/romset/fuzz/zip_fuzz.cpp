// libFuzzer target: open, list and read every member of an arbitrary ZIP file.
#include "fuzz_support.h"
#include "zip.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = inputFile(data, size, ".zip");
    if (path == nullptr) return 0;
    ZipArchive* zip = openZip(path);
    if (zip == nullptr) return 0;
    std::vector<unsigned char> buffer;
    while (ZipEntry* entry = nextZipEntry(zip)) {
        // The walk reads nothing larger than an image; keep the fuzzer's memory small too.
        if (entry->uncompressedSize > (4u << 20)) continue;
        buffer.assign(entry->uncompressedSize, 0);
        readZipEntry(zip, entry, buffer.data());
    }
    closeZip(zip);
    return 0;
}
