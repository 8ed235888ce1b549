#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Packs varnello-cli.exe of a Windows build with the DLLs it loads from the MinGW toolchain (its
# imports, followed through each DLL's own imports), so that the zip runs on a Windows machine
# with nothing else installed. Windows' own DLLs are left to Windows.
#
# Usage: make-zip.sh BUILD_DIR ZIP   (BUILD_DIR holds cli/varnello-cli.exe)
set -euo pipefail
build=$1
zip_path=$(realpath -m "$2")
cxx=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip

name=$(basename "$zip_path" .zip)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/$name"
cp "$build/cli/varnello-cli.exe" "$stage/$name/"

# The toolchain's DLL of that name, or nothing: the compiler names a file it does not have by
# the bare name.
toolchain_dll() {
  local path
  path=$($cxx -print-file-name="$1")
  [ "$path" != "$1" ] && [ -f "$path" ] && echo "$path"
  return 0
}

pending=("$stage/$name/varnello-cli.exe")
while [ ${#pending[@]} -gt 0 ]; do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  while read -r dll; do
    [ -e "$stage/$name/$dll" ] && continue
    source=$(toolchain_dll "$dll")
    [ -n "$source" ] || continue # a DLL of Windows
    cp "$source" "$stage/$name/$dll"
    pending+=("$stage/$name/$dll")
  done < <($objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done

# The build keeps its debug information; the package does not need it.
$strip --strip-unneeded "$stage/$name"/*.exe "$stage/$name"/*.dll
rm -f "$zip_path"
mkdir -p "$(dirname "$zip_path")"
(cd "$stage" && TZ=UTC zip -q -X -r "$zip_path" "$name")
echo "$zip_path"
