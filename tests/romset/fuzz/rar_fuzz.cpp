// libFuzzer target: the member list of an arbitrary RAR file.
#include "fuzz_support.h"
#include "rar.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* path = inputFile(data, size, ".rar");
    if (path == nullptr) return 0;
    RarEntry* head = nullptr;
    int count = listRar(path, &head);
    for (RarEntry* e = head; e != nullptr; e = e->next, --count) {
        if (std::strlen(e->name) > e->nameSize) __builtin_trap();
    }
    if (count != 0) __builtin_trap();
    freeRarList(head);
    return 0;
}
