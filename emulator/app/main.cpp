// korrin [--start] [IMAGE]: the emulator's desktop program.
#include <cstdio>
#include <string>

#include "app/command_line.h"
#include "app/emulator_app.h"
#include "korrin_version.h"

wxIMPLEMENT_WX_THEME_SUPPORT;
wxIMPLEMENT_APP_NO_MAIN(CEmulatorApp);

int main(int argc, char** argv) {
    // Answered before the toolkit opens the display: a package check or a shell without X
    // gets its answer, and no setting or file is touched.
    const KorrinCommandLine line = parseKorrinCommandLine({argv + 1, argv + argc});
    if (line.version) {
        std::printf("korrin %s\n", KORRIN_VERSION);
        return 0;
    }
    if (line.help) {
        std::fputs(korrinUsage, stdout);
        return 0;
    }
    if (!line.error.empty()) {
        std::fprintf(stderr, "korrin: %s\n%s", line.error.c_str(), korrinUsage);
        return 2;
    }
    return wxEntry(argc, argv);
}
