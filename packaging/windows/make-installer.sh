#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compiles the Windows installer (varnello.nsi, NSIS's makensis) over what stage.sh gathers from
# a Windows build. The same build gives the same installer. Prints the installer's path.
#
# Usage: make-installer.sh [--without-window] BUILD_DIR SETUP.exe   (see stage.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
options=()
if [ "${1:-}" = --without-window ]; then
  options+=("$1")
  shift
fi
[ $# -eq 2 ] || { sed -n '6p' "$0" >&2; exit 2; }
build=$1
setup=$(realpath -m "$2")
command -v makensis >/dev/null ||
  { echo "make-installer.sh: makensis is not installed (scripts/setup.sh installs nsis)" >&2; exit 1; }
version=$(sed -n 's/^project(Varnello VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
# Windows' version records take four numbers.
version4=$version
while [ "$(tr -cd . <<<"$version4" | wc -c)" -lt 3 ]; do version4=$version4.0; done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/stage.sh" "${options[@]}" "$build" "$work/stage"
defines=(-DVERSION="$version" -DVERSION4="$version4" -DSTAGE="$work/stage" -DOUTFILE="$setup")
[ ${#options[@]} -gt 0 ] || defines+=(-DWITH_WINDOW)
mkdir -p "$(dirname "$setup")"
rm -f "$setup"
# The same time as the staged files: NSIS takes it for what it stamps.
SOURCE_DATE_EPOCH=$(stat -c %Y "$work/stage/LICENSE.txt") \
  makensis -V2 -NOCD "${defines[@]}" "$here/varnello.nsi" >"$work/makensis.log" 2>&1 ||
  { cat "$work/makensis.log" >&2; echo "make-installer.sh: makensis failed" >&2; exit 1; }
echo "$setup"
