// libFuzzer target: the collection record "QuorVBoy.db", one place per line with escaped
// names. Its places are checked against a scratch folder holding one file of a known size
// and time, so that entries which name it count and the rest are dropped; a place that
// counts must lie inside the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "catalogue.h"
#include "collection.h"
#include "romset_support.h"

namespace {

std::string folder; // the scratch folder, the record's collection folder

// The seeds in corpus/collection name "a.vb": 16 bytes, modified at 1000000000.5 s.
void makeScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quor-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    const int fd = open((folder + "/a.vb").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, "0123456789abcdef", 16) != 16) std::abort();
    const timespec times[2] = {{1000000000, 500000000}, {1000000000, 500000000}};
    futimens(fd, times);
    close(fd);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool loaded = (loadKnownImages(), makeScratchFolder(), true);
    (void)loaded;
    fuzz::setUpRun();
    fuzz::input().write(data, size);
    fuzz::servedName = collectionRecordName;
    // Only while the record is read: libFuzzer's own paths are relative to where it runs.
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (here < 0 || chdir(folder.c_str()) != 0) std::abort();
    loadCollectionState();
    if (fchdir(here) != 0) std::abort();
    close(here);
    settleCounts();
    for (int row = 0; row < catalogueSize(); ++row) {
        for (const HeldPlace& place : heldPlaces(row)) {
            if (place.path.empty() || place.path[0] == '/' || place.path == ".." ||
                place.path.rfind("../", 0) == 0 || place.path.find("/../") != std::string::npos)
                std::abort(); // a place outside the collection folder was taken
        }
    }
    return 0;
}
