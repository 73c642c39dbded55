#!/usr/bin/env bash
# Identification of the same folder of 10,000 images by QuorVBoy, without and with an
# imported DAT of 10,000 entries (the images themselves, so every lookup hits): processor
# time of 5 runs each (best of 5), and the ratio.
# Usage: bench/quor_dat_bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
quor=$build/romset/QuorVBoy
[[ -x $quor ]] || { echo "quor_dat_bench: $quor is not built" >&2; exit 1; }
count=10000

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/set" "$work/prog"
cp "$quor" "$work/prog/QuorVBoy" # its data files land beside this copy
export XDG_DATA_HOME="$work/data"   # and the DAT store in the scratch folder too

# 8 KiB images: the cartridge signature, then bytes of their own.
perl -e '
  open(my $r, "<", "/dev/urandom") or die;
  for my $i (0 .. $ARGV[1] - 1) {
    read($r, my $bytes, 8188) == 8188 or die;
    open(my $f, ">", sprintf("%s/image%05d.vb", $ARGV[0], $i)) or die;
    binmode $f;
    print $f "\x60\xbc\x01\x05", $bytes;
    close $f;
  }' "$work/set" "$count"

# The DAT, from the program's own scan listing: "crc name|sha1 sha1 sha1 sha1 sha1".
(cd "$work/set" && "$work/prog/QuorVBoy" scan NODB >/dev/null 2>&1)
awk -F'"' '/\|/ {
    split($2, a, " "); crc = a[1]; rest = substr($2, 10)
    split(rest, b, "|"); name = b[1]; gsub(/ /, "", b[2])
    printf "game (\n\tname \"%s (DAT)\"\n\trom ( name \"%s.vb\" size 8192 crc %s sha1 %s )\n)\n", name, name, crc, b[2]
}' "$work/set/VBoyScan.txt" > "$work/set.dat"
rm "$work/set/VBoyScan.txt"

# mode: scan identifies every file and lists it, the same work with and without the DAT
# but for the lookups; list also files every known image and writes the have listing,
# which with the DAT names all 10,000 images. Processor time (user + system) is what is
# compared: on a shared machine the wall clock mostly measures the neighbours.
best() {
  local best=999999 t
  for _ in 1 2 3 4 5; do
    rm -f "$work"/set/VBoy*.txt
    t=$( { TIMEFORMAT='%3U %3S'; time (cd "$work/set" && "$work/prog/QuorVBoy" "$1" NODB \
           >/dev/null 2>&1 || true); } 2>&1 | awk '{ printf "%d", ($1 + $2) * 1000 }')
    (( t < best )) && best=$t
  done
  echo "$best"
}

cat "$work"/set/*.vb > /dev/null # same page cache for both
scanWithout=$(best scan)
listWithout=$(best list)
"$work/prog/QuorVBoy" dat "$work/set.dat" | tail -n 2
scanWith=$(best scan)
listWith=$(best list)
report() {
  printf '%s over %d images, processor time: built-in catalogue only %d ms, with a %d-entry DAT %d ms (best of 5), ratio %s\n' \
    "$1" "$count" "$2" "$count" "$3" "$(awk -v a="$3" -v b="$2" 'BEGIN { printf "%.3f", a / b }')"
}
report scan "$scanWithout" "$scanWith"
report list "$listWithout" "$listWith"
