// korrin-asm: assembles a V810 source file into a binary or a cartridge image.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "v810_assembler.h"

namespace {

const char* kUsage =
    "usage: korrin-asm [options] input.s\n"
    "  -o FILE          output file (default: input with the extension .vb)\n"
    "  --size N         write a cartridge image of N bytes (power of two, 1024 to 16M;\n"
    "                   suffixes K and M allowed); addresses map onto the image mirrors\n"
    "  --fill BYTE      value of bytes nothing was assembled into (default 0)\n"
    "  --entry LABEL    put a reset stub at 0xFFFFFFF0 that jumps to LABEL (uses r1)\n"
    "  --symbols        print the symbol table on standard output\n"
    "  -h, --help       show this text\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "korrin-asm: %s\n", message.c_str());
    return 1;
}

bool parseNumber(const char* text, uint64_t limit, uint32_t& out) {
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (errno || end == text || text[0] == '-') return false;
    if (*end == 'k' || *end == 'K') {
        v *= 1024;
        ++end;
    } else if (*end == 'm' || *end == 'M') {
        v *= 1024 * 1024;
        ++end;
    }
    if (*end || v > limit) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    v810::AssemblerOptions options;
    std::string input, output;
    bool printSymbols = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](const char* what) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "korrin-asm: %s needs %s\n", arg.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "-o") {
            output = next("a file name");
        } else if (arg == "--size") {
            const char* v = next("a size");
            if (!parseNumber(v, 0x01000000, options.imageSize) || options.imageSize < 1024 ||
                (options.imageSize & (options.imageSize - 1)))
                return fail(std::string("bad image size '") + v +
                            "' (a power of two from 1024 to 16M)");
        } else if (arg == "--fill") {
            const char* v = next("a byte value");
            uint32_t fill = 0;
            if (!parseNumber(v, 255, fill)) return fail(std::string("bad fill byte '") + v + "'");
            options.fill = static_cast<uint8_t>(fill);
        } else if (arg == "--entry") {
            options.entry = next("a label");
        } else if (arg == "--symbols") {
            printSymbols = true;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "korrin-asm: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        } else if (input.empty()) {
            input = arg;
        } else {
            return fail("only one input file may be given");
        }
    }
    if (input.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (output.empty()) {
        size_t slash = input.find_last_of("/\\");
        size_t dot = input.rfind('.');
        output = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                     ? input
                     : input.substr(0, dot);
        output += ".vb";
    }
    if (output == input) return fail("the output would overwrite the input");

    std::ifstream in(input, std::ios::binary);
    if (!in) return fail("cannot open '" + input + "': " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    options.sourceName = input;

    v810::AssemblyResult result = v810::assemble(text.str(), options);
    if (!result.ok()) {
        std::fputs(result.errorText().c_str(), stderr);
        std::fprintf(stderr, "korrin-asm: %zu error%s, no output written\n", result.errors.size(),
                     result.errors.size() == 1 ? "" : "s");
        return 1;
    }
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(result.bytes.data()),
              static_cast<std::streamsize>(result.bytes.size()));
    out.close();
    if (!out) return fail("cannot write '" + output + "'");
    if (printSymbols) {
        for (const auto& [name, value] : result.symbols)
            std::printf("%08X %s\n", value, name.c_str());
    }
    return 0;
}
