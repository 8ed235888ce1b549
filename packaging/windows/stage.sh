#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Gathers what a Windows package holds into one folder, with README.txt (the Windows packages'
# own, packaging/windows/README.txt) and LICENSE.txt as CRLF text. Every file gets the time of the
# source's last commit (or $SOURCE_DATE_EPOCH), so that the packages made from it are the same
# each time.
# - The programs: varnello.exe (the window, a GUI program) and varnello-cli.exe, stripped. The C++
#   runtime is linked into them, so no DLL goes with them; a program that imports any DLL but
#   Windows' own stops this with the DLL's name.
# - --dev, the library: the core's headers, static libraries and CMake package (the build's
#   install component dev), the libraries without their debug information. Their package must
#   carry the static runtime to the programs that link it.
#
# Usage: stage.sh [--without-window | --dev] BUILD_DIR STAGE_DIR
#   BUILD_DIR holds cli/varnello-cli.exe and window/app/varnello.exe; STAGE_DIR is made afresh.
#   --without-window: varnello-cli.exe alone, for the tests of a build that has no window yet.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
with_window=1 dev=
case "${1:-}" in
--without-window) with_window= && shift ;;
--dev) dev=1 && shift ;;
esac
[ $# -eq 2 ] || { sed -n '14,16p' "$0" >&2; exit 2; }
build=$1
stage=$2
cxx=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip

die() {
  echo "stage.sh: $*" >&2
  exit 1
}

# A DLL is Windows' own when MinGW-w64 has an import library for it and no DLL of that name:
# kernel32.dll has libkernel32.a; libstdc++-6.dll, libwinpthread-1.dll or a Qt6Core.dll have
# none (or are the toolchain's own files).
windows_dll() {
  local name base library
  name=$(tr '[:upper:]' '[:lower:]' <<<"$1")
  base=${name%.dll}
  [ "$(basename "$($cxx -print-file-name="$name")")" = "$name" ] || return 1 # the toolchain's
  library=$($cxx -print-file-name="lib$base.a")
  [ "$library" != "lib$base.a" ] && [ -f "$library" ]
}

# check_program EXE SUBSYSTEM: the subsystem it is built for ("Windows GUI" or "Windows CUI")
# and its imports.
check_program() {
  local exe=$1 want=$2 headers dll
  headers=$($objdump -p "$exe") || die "$exe is not a Windows program"
  grep -q "^Subsystem.*($want)" <<<"$headers" ||
    die "$(basename "$exe") is built for the subsystem '$(sed -n 's/^Subsystem[[:space:]]*//p' <<<"$headers")', not '$want'"
  while read -r dll; do
    windows_dll "$dll" ||
      die "$(basename "$exe") imports $dll, which is not Windows' own: the package would need it beside the program (is the C++ runtime linked statically? cmake/WindowsStaticRuntime.cmake)"
  done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
}

# strip writes this time into each program's header too.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null || echo 0)}
rm -rf "$stage"
mkdir -p "$stage"

if [ -n "$dev" ]; then
  [ -f "$build/cmake_install.cmake" ] || die "$build is not a configured build (scripts/build-windows.sh makes one)"
  cmake --install "$build" --component dev --prefix "$stage" >/dev/null ||
    die "cmake --install $build --component dev failed"
  libraries=("$stage"/lib/libvarnello_*.a)
  [ -f "${libraries[0]}" ] || die "no libvarnello_*.a installed: is the core built?"
  for library in "${libraries[@]}"; do
    # -D: members without times or owners, so the same objects give the same archive.
    $strip --strip-debug -D "$library"
    $objdump -a "$library" 2>/dev/null | grep -q 'file format pe-x86-64' ||
      die "$library holds no 64-bit Windows objects: $build is not a Windows build"
  done
  # Without it a program of one's own imports libstdc++-6.dll and does not start alone.
  grep -qF -- '-static' "$stage/lib/cmake/Varnello/VarnelloTargets.cmake" ||
    die "Varnello::core does not bring -static (the build has VARNELLO_STATIC_RUNTIME=OFF?)"
else
  programs=("$build/cli/varnello-cli.exe")
  [ -f "${programs[0]}" ] || die "${programs[0]} is not built (scripts/build-windows.sh builds it)"
  if [ -n "$with_window" ]; then
    window=$build/window/app/varnello.exe
    [ -f "$window" ] ||
      die "$window is not built: this build has no window program (target varnello), so there is nothing to package"
    programs+=("$window")
  fi
  for exe in "${programs[@]}"; do
    # The build keeps its debug information; the package does not need it.
    $strip --strip-unneeded -o "$stage/$(basename "$exe")" "$exe"
  done
  check_program "$stage/varnello-cli.exe" "Windows CUI"
  [ -z "$with_window" ] || check_program "$stage/varnello.exe" "Windows GUI"
fi

version=$(sed -n 's/^project(Varnello VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
sed -e '1,/^[^#]/{/^#/d}' -e "s/@VERSION@/$version/g" -e 's/\r*$/\r/' "$here/README.txt" >"$stage/README.txt"
sed 's/\r*$/\r/' "$source_dir/LICENSE" >"$stage/LICENSE.txt"
find "$stage" -exec touch -d "@$SOURCE_DATE_EPOCH" {} +
