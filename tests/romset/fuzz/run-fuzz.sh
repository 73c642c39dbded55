#!/usr/bin/env bash
# Builds the libFuzzer targets of the ZIP reader and the RAR member list with clang and
# runs each for a while. Usage: run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
# Crashing inputs land in BUILD_DIR/fuzz/; keep them in tests/romset/fixtures/fuzz/ so
# that the regression test replays them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out="$1/fuzz"
seconds="${2:-120}"
mkdir -p "$out"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$root/romset" -I"$here")
clang++ "${flags[@]}" "$here/zip_fuzz.cpp" "$root/romset/zip.cpp" -lz -o "$out/zip_fuzz"
clang++ "${flags[@]}" "$here/rar_fuzz.cpp" "$root/romset/rar.cpp" -lz -larchive -o "$out/rar_fuzz"

for target in zip rar; do
  corpus="$out/${target}_corpus"
  mkdir -p "$corpus"
  cp "$root"/tests/romset/fixtures/${target}*.* "$corpus"/ 2>/dev/null || true
  cp "$root"/tests/romset/fixtures/fuzz/${target}-* "$corpus"/ 2>/dev/null || true
  (cd "$out" && "./${target}_fuzz" -max_total_time="$seconds" -max_len=65536 \
      -rss_limit_mb=1024 -print_final_stats=1 "$corpus")
done
