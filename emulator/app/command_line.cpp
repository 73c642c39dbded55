#include "app/command_line.h"

const char* const korrinUsage =
    "usage: korrin [--start] [IMAGE]\n"
    "       korrin --help | --version\n"
    "  IMAGE       a cartridge image (.vb, .vboy, .bin) or an archive holding one\n"
    "              (.zip, .7z, .gz), opened in the main window\n"
    "  --start     start emulation of IMAGE at once\n"
    "  --help, -h  print this text and exit\n"
    "  --version   print the version and exit\n";

KorrinCommandLine parseKorrinCommandLine(const std::vector<std::string>& args) {
    KorrinCommandLine line;
    for (const std::string& arg : args) {
        if (arg == "--start") {
            line.start = true;
        } else if (arg == "--version") {
            line.version = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg.starts_with("-")) {
            line.error = "unknown option: " + arg;
        } else if (!line.image.empty()) {
            line.error = "one image at most: " + arg;
        } else {
            line.image = arg;
        }
    }
    return line;
}
