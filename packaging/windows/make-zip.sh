#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Packs the Windows programs into a zip that runs where it is unpacked, with nothing installed:
# one folder named after the zip, holding what stage.sh gathers (varnello.exe, varnello-cli.exe,
# README.txt, LICENSE.txt; no DLL). With --dev the zip is the library instead: include\, lib\
# (with the CMake package), README.txt and LICENSE.txt. The same build gives the same zip. Prints
# the zip's path.
#
# Usage: make-zip.sh [--without-window | --dev] BUILD_DIR ZIP   (see stage.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
options=()
if [ "${1:-}" = --without-window ] || [ "${1:-}" = --dev ]; then
  options+=("$1")
  shift
fi
[ $# -eq 2 ] || { sed -n '9p' "$0" >&2; exit 2; }
build=$1
zip_path=$(realpath -m "$2")
name=$(basename "$zip_path" .zip)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/stage.sh" "${options[@]}" "$build" "$work/$name"
rm -f "$zip_path"
mkdir -p "$(dirname "$zip_path")"
# Names in a fixed order, no extra attributes, times in UTC: the same files give the same zip.
(cd "$work" && find "$name" | LC_ALL=C sort | TZ=UTC zip -q -X -@ "$zip_path")
echo "$zip_path"
