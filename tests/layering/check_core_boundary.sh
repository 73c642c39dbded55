#!/usr/bin/env bash
# The core's boundary: front-ends see the console through korrin/korrin.h alone, and that
# header stands on the standard library alone.
# Usage: check_core_boundary.sh SOURCE_DIR CXX
set -u
src=$1
cxx=$2
status=0

# No file outside the core (tests and benchmarks may look inside) includes a core header;
# the assembler reads the instruction table, which stands on the standard library alone.
if hits=$(grep -rn --include='*.cpp' --include='*.h' '#include "core/' "$src/emulator" |
          grep -v "^$src/emulator/core/" |
          grep -v "^$src/emulator/tools/[^:]*:[0-9]*:#include \"core/instruction_table.h\""); then
    echo "these files outside the core include its internals:"
    echo "$hits"
    status=1
fi

# The public header pulls in nothing but system headers.
if ! deps=$("$cxx" -std=c++20 -H -fsyntax-only -x c++ "$src/emulator/core/include/korrin/korrin.h" 2>&1 >/dev/null); then
    echo "korrin/korrin.h does not compile alone:"
    echo "$deps"
    status=1
elif own=$(printf '%s\n' "$deps" | grep '^\.' | grep -F "$src"); then
    echo "korrin/korrin.h includes headers of the project:"
    echo "$own"
    status=1
fi
exit $status
