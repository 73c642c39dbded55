#!/usr/bin/env bash
# Times QuorVBoy's list and scan runs over 200 synthetic images (1 and 2 MiB; plain,
# zipped and gzipped) against sha1sum plus cksum over the same plain bytes.
# Usage: bench/quor_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
quor=$build/romset/QuorVBoy
[[ -x $quor ]] || { echo "quor_bench: $quor is not built" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/set" "$work/plain" "$work/prog"
cp "$quor" "$work/prog/QuorVBoy" # its data files land beside this copy

for i in $(seq 1 200); do
  size=$(( (i % 2 + 1) * 1048576 ))
  name=$(printf 'image%03d' "$i")
  # The cartridge signature up front, so every image gets checksummed.
  { printf '\x60\xbc\x01\x05'; head -c $((size - 4)) /dev/urandom; } > "$work/plain/$name.vb"
  case $((i % 3)) in
    0) cp "$work/plain/$name.vb" "$work/set/$name.vb" ;;
    1) (cd "$work/plain" && zip -q -1 "$work/set/$name.zip" "$name.vb") ;;
    2) gzip -1 -c "$work/plain/$name.vb" > "$work/set/$name.vb.gz" ;;
  esac
done

seconds() {
  local s e
  s=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  e=$(date +%s.%N)
  awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

cat "$work"/plain/* > /dev/null # same page cache for everyone
tools=$(seconds bash -c "sha1sum '$work'/plain/*.vb && cksum '$work'/plain/*.vb")
list=$(cd "$work/set" && seconds "$work/prog/QuorVBoy" list)
scan=$(cd "$work/set" && seconds "$work/prog/QuorVBoy" scan)

printf 'sha1sum + cksum: %.2f s\n' "$tools"
printf 'QuorVBoy list:   %.2f s  (ratio %.2f)\n' "$list" "$(ratio "$list" "$tools")"
printf 'QuorVBoy scan:   %.2f s  (ratio %.2f)\n' "$scan" "$(ratio "$scan" "$tools")"
