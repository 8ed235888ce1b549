#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compiles the Windows installer (varnello.nsi, NSIS's makensis) over what stage.sh gathers from
# a Windows build: the programs, and the library for the installer's component of it. The same
# build gives the same installer. Prints the installer's path.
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
"$here/stage.sh" --dev "$build" "$work/dev"
# The library's files by name, for the installer to put in and the uninstaller to take out one by
# one (never a folder with /r, which would take what the user put there too). Folders deepest
# first, so that each is empty when its turn comes, unless the user's files keep it.
nsis_path() { sed 's|/|\\|g' <<<"$1"; }
{
  echo '!macro DEV_INSTALL'
  (cd "$work/dev" && find include lib -type d | LC_ALL=C sort) | while read -r dir; do
    echo "  SetOutPath \"\$INSTDIR\\$(nsis_path "$dir")\""
    (cd "$work/dev" && find "$dir" -maxdepth 1 -type f | LC_ALL=C sort) | while read -r file; do
      echo "  File \"$work/dev/$file\""
    done
  done
  echo '!macroend'
  echo '!macro DEV_UNINSTALL'
  (cd "$work/dev" && find include lib -type f | LC_ALL=C sort) | while read -r file; do
    echo "  Delete \"\$INSTDIR\\$(nsis_path "$file")\""
  done
  (cd "$work/dev" && find include lib -type d | LC_ALL=C sort -r) | while read -r dir; do
    echo "  RMDir \"\$INSTDIR\\$(nsis_path "$dir")\""
  done
  echo '!macroend'
} >"$work/dev.nsh"
defines=(-DVERSION="$version" -DVERSION4="$version4" -DSTAGE="$work/stage"
  -DDEV_FILES="$work/dev.nsh" -DOUTFILE="$setup")
[ ${#options[@]} -gt 0 ] || defines+=(-DWITH_WINDOW)
mkdir -p "$(dirname "$setup")"
rm -f "$setup"
# The same time as the staged files: NSIS takes it for what it stamps.
SOURCE_DATE_EPOCH=$(stat -c %Y "$work/stage/LICENSE.txt") \
  makensis -V2 -NOCD -INPUTCHARSET UTF8 "${defines[@]}" "$here/varnello.nsi" >"$work/makensis.log" 2>&1 ||
  { cat "$work/makensis.log" >&2; echo "make-installer.sh: makensis failed" >&2; exit 1; }
echo "$setup"
