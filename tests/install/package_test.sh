#!/usr/bin/env bash
# Makes the Debian package from the build folder's programs (cpack, as `make package`, into a
# temporary folder) and checks what it holds and what it depends on.
#   package_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
if ! (cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
fi
deb=$tmp/out/korrin_${version}_${arch}.deb
if [[ ! -f $deb ]]; then
  echo "FAIL: no $(basename "$deb"); cpack made: $(ls "$tmp/out")" >&2
  exit 1
fi

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == korrin ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
# Depends is computed from what the programs and the core link: each library the binaries
# carry is there, by its Debian package.
depends=$(field Depends)
for library in libc6 'libstdc\+\+6' libwxgtk3.2 libwxgtk-gl3.2 libsdl2-2.0 libarchive13 libexpat1 \
  zlib1g libssl3 libpng16 libx11 'libopengl0|libgl1' 'libglu1'; do
  grep -qE "(^|, )($library)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The contents: the GNU layout under /usr, the core where Debian's RetroArch looks.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/contents"
for file in /usr/bin/korrin /usr/bin/korrin-run /usr/bin/QuorVBoy \
  "/usr/lib/$multiarch/libretro/korrin_libretro.so" /usr/share/libretro/info/korrin_libretro.info \
  /usr/share/applications/invalid.korrin.Korrin.desktop /usr/share/mime/packages/korrin.xml \
  /usr/share/metainfo/invalid.korrin.Korrin.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/korrin.png /usr/share/icons/hicolor/128x128/apps/korrin.png \
  /usr/share/icons/hicolor/256x256/apps/korrin.png /usr/share/icons/hicolor/scalable/apps/korrin.svg \
  /usr/share/man/man1/korrin.1.gz /usr/share/man/man1/korrin-run.1.gz \
  /usr/share/man/man1/QuorVBoy.1.gz /usr/share/korrin/demo.vb /usr/share/doc/korrin/copyright \
  /usr/share/doc/korrin/LICENSE /usr/share/doc/korrin/README.md; do
  grep -qxF "$file" "$tmp/contents" || fail "the package lacks $file"
done
if grep -vE '^/usr(/|$)|^/$' "$tmp/contents"; then fail "the package installs outside /usr"; fi
# Programs are stripped (no debug sections), executable, and owned by root.
dpkg-deb -x "$deb" "$tmp/root"
for program in korrin korrin-run QuorVBoy; do
  [[ -x $tmp/root/usr/bin/$program ]] || fail "/usr/bin/$program is not executable"
  if readelf -S "$tmp/root/usr/bin/$program" | grep -q '\.debug_info'; then
    fail "/usr/bin/$program is not stripped"
  fi
done
if dpkg-deb -c "$deb" | awk '{print $2}' | grep -v '^root/root$'; then fail "files not owned by root"; fi
"$tmp/root/usr/bin/korrin-run" --version | grep -qx "korrin-run $version" ||
  fail "the packaged korrin-run does not say $version"

[[ $status == 0 ]] && echo "$(basename "$deb"): contents and Depends are sound ($depends)"
exit $status
