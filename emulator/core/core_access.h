// The console inside a korrin::Core, for the core's own tests and benchmarks only: front-ends
// see the core through korrin/korrin.h alone.
#pragma once

#include "core/console.h"
#include "korrin/korrin.h"

namespace korrin {

struct CoreAccess {
    static Console& console(Core& core) { return *core.console_; }
};

inline Console& consoleOf(Core& core) {
    return CoreAccess::console(core);
}

} // namespace korrin
