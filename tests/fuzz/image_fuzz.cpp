// libFuzzer target: LoadImage on an arbitrary file, then the cartridge header's fields.
#include "host/runner/machine.h"
#include "core/rom_header.h"
#include "services/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile input("korrin-fuzz-image");
    static MemorySettingsStore store; // "RAM" off: no save file next to the input
    static CMachine* machine = [] {
        setSettingsStore(&store);
        return new CMachine;
    }();
    if (!machine->LoadImage(input.write(data, size))) return 0;
    const std::string fields[] = {romTitle(*machine), romManufacturer(*machine),
                                  romGameCode(*machine), romVersion(*machine)};
    if (fields[0].size() > 20 || fields[1].size() > 2 || fields[2].size() > 4) __builtin_trap();
    return 0;
}
