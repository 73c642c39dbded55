#!/usr/bin/env bash
# Installs the build into a temporary prefix, as `make install` would, and uses it as a user
# of an installed copy does: each program from the prefix, with a home and a working folder
# of its own. Checks the layout, the version everywhere, the desktop entry, the AppStream
# metadata, the image types and the manual pages against the programs' --help.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
app_id=invalid.korrin.Korrin
prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install"
  exit 1
fi

# The layout.
for file in bin/korrin bin/korrin-run bin/QuorVBoy \
  "$libdir/libretro/korrin_libretro.so" share/libretro/info/korrin_libretro.info \
  "share/applications/$app_id.desktop" share/mime/packages/korrin.xml \
  "share/metainfo/$app_id.metainfo.xml" share/icons/hicolor/scalable/apps/korrin.svg \
  share/man/man1/korrin.1.gz share/man/man1/korrin-run.1.gz share/man/man1/QuorVBoy.1.gz \
  share/korrin/demo.vb share/doc/korrin/LICENSE share/doc/korrin/README.md \
  share/doc/korrin/copyright; do
  [[ -s $prefix/$file ]] || fail "$file is not installed"
done
for program in korrin korrin-run QuorVBoy; do
  [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
done
# PNG icons of the sizes their folders say (width and height from the IHDR chunk).
for size in 48 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/korrin.png
  if [[ ! -s $icon ]]; then
    fail "no ${size}x${size} icon"
    continue
  fi
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$icon")
  w=$(((w0 << 24) | (w1 << 16) | (w2 << 8) | w3)) h=$(((h0 << 24) | (h1 << 16) | (h2 << 8) | h3))
  [[ $w == "$size" && $h == "$size" ]] || fail "the ${size}x${size} icon is ${w}x${h}"
done

# Nothing installed points back into the build folder: no run path, no path in the data.
for elf in "$prefix"/bin/* "$prefix/$libdir/libretro/korrin_libretro.so"; do
  if readelf -d "$elf" | grep -E 'RPATH|RUNPATH'; then fail "$elf has a run path"; fi
  if readelf -p .rodata "$elf" 2>/dev/null | grep -F "$build"; then
    fail "$elf names the build folder"
  fi
done
if grep -rlF "$build" "$prefix/share"; then fail "installed data names the build folder"; fi

# Each program as an installed one runs: no display, a fresh home, an empty working folder.
home=$tmp/home work=$tmp/work
mkdir -p "$home" "$work"
run() {
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" SDL_AUDIODRIVER=dummy PATH="$prefix/bin:/usr/bin:/bin" "$@")
}
for program in korrin korrin-run QuorVBoy; do
  out=$(run "$program" --version 2>"$tmp/err")
  code=$?
  [[ $code == 0 ]] || fail "$program --version: exit status $code"
  [[ $out == "$program $version" ]] || fail "$program --version printed '$out', not '$program $version'"
  [[ ! -s $tmp/err ]] || fail "$program --version wrote to standard error: $(cat "$tmp/err")"
done
# A command line that cannot be used: exit status 2, as the manual pages say, and no window.
for program in korrin korrin-run QuorVBoy; do
  run "$program" --no-such-option >/dev/null 2>&1 </dev/null
  code=$?
  [[ $code == 2 ]] || fail "$program --no-such-option: exit status $code, not 2"
done
left=$(cd "$tmp" && find home work -mindepth 1)
[[ -z $left ]] || fail "--version left files: $left"

run korrin-run "$prefix/share/korrin/demo.vb" --frames 100 --png demo.png >"$tmp/out" 2>&1 ||
  fail "korrin-run on the installed demo: $(cat "$tmp/out")"
[[ -s $work/demo.png ]] || fail "korrin-run wrote no picture of the installed demo"
run korrin-run "$prefix/share/korrin/demo.vb" --info >"$tmp/out" 2>&1 ||
  fail "korrin-run --info on the installed demo: $(cat "$tmp/out")"
sha1=$(sha1sum <"$prefix/share/korrin/demo.vb" | cut -d' ' -f1)
grep -qx "SHA-1: $sha1" "$tmp/out" || fail "korrin-run --info: not the installed demo: $(cat "$tmp/out")"
rm -f "$work/demo.png"

# QuorVBoy in an empty folder: finds nothing, says so, and writes only in that folder.
run QuorVBoy list >"$tmp/out" 2>&1 || fail "QuorVBoy list in an empty folder: $(cat "$tmp/out")"
grep -qE "You are missing ([0-9]+) of \1 known" "$tmp/out" ||
  fail "QuorVBoy list: not every image missing: $(cat "$tmp/out")"
[[ -s $work/VBoyMiss.txt ]] || fail "QuorVBoy list wrote no VBoyMiss.txt in its folder"
if [[ -n $(ls -A "$prefix/bin" | grep -vxE 'korrin|korrin-run|QuorVBoy') ]]; then
  fail "a program wrote beside itself: $(ls "$prefix/bin")"
fi

# One version everywhere.
grep -qx "display_version = \"$version\"" "$prefix/share/libretro/info/korrin_libretro.info" ||
  fail "the .info's display_version is not $version"
grep -qx 'license = "MIT"' "$prefix/share/libretro/info/korrin_libretro.info" ||
  fail "the .info's licence is not MIT"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metadata's release is not $version"

# The desktop entry, the AppStream metadata and the image types validate.
desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" >"$tmp/out" 2>&1 ||
  fail "appstreamcli validate: $(cat "$tmp/out")"
grep -q "<project_license>MIT</project_license>" "$prefix/share/metainfo/$app_id.metainfo.xml" ||
  fail "the metadata's licence is not MIT"
grep -o '<image>[^<]*</image>' "$prefix/share/metainfo/$app_id.metainfo.xml" |
  sed 's|</image>||; s|.*/||' >"$tmp/shots"
[[ -s $tmp/shots ]] || fail "the metadata shows no screenshot"
while read -r shot; do
  [[ -f $source/docs/screenshots/$shot ]] || fail "screenshot $shot is not in docs/screenshots"
done <"$tmp/shots"
grep -q "Icon=korrin$" "$prefix/share/applications/$app_id.desktop" || fail "the entry's icon is not korrin"
if command -v update-mime-database >/dev/null; then
  update-mime-database "$prefix/share/mime" >"$tmp/out" 2>&1 || fail "update-mime-database: $(cat "$tmp/out")"
  grep -q 'application/x-virtual-boy-rom:\*\.vboy' "$prefix/share/mime/globs2" ||
    fail "*.vboy is no Virtual Boy image type"
fi

# The manual pages render without warnings and name every option of --help.
render() {
  if command -v man >/dev/null; then
    MANWIDTH=200 man --warnings --nh --nj -l "$1" 2>"$tmp/render-err" | col -b
  else
    gzip -dc "$1" | groff -man -Tutf8 -ww -rLL=200n 2>"$tmp/render-err" | col -b
  fi
}
for program in korrin korrin-run QuorVBoy; do
  page=$prefix/share/man/man1/$program.1.gz
  render "$page" >"$tmp/page.txt"
  [[ -s $tmp/page.txt ]] || fail "the manual page of $program renders empty"
  [[ ! -s $tmp/render-err ]] || fail "the manual page of $program: $(cat "$tmp/render-err")"
  grep -q "EXIT STATUS" "$tmp/page.txt" || fail "the manual page of $program has no EXIT STATUS"
  # Options of --help: every "-x" and "--word"; QuorVBoy's words too (the first column).
  run "$program" --help >"$tmp/help" 2>&1 </dev/null
  {
    grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z0-9][A-Za-z0-9-]*' "$tmp/help" | sed -E 's/^[^-]+//'
    [[ $program == QuorVBoy ]] && sed -nE 's/^([A-Za-z][^ =]*).*= .*/\1/p' "$tmp/help" | tr '/' '\n'
  } | sort -u >"$tmp/options"
  [[ -s $tmp/options ]] || fail "$program --help names no option"
  while read -r option; do
    pattern="(^|[^A-Za-z0-9_-])${option//./\\.}([^A-Za-z0-9_-]|\$)"
    grep -qiE -- "$pattern" "$tmp/page.txt" || fail "the manual page of $program does not name $option"
  done <"$tmp/options"
done

[[ $status == 0 ]] && echo "installed into a temporary prefix: layout, programs, metadata and pages are sound"
exit $status
