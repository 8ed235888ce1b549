#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Photographs the Windows window for the README, one picture per language: varnello.exe of the
# Windows build (made first by scripts/build-windows.sh when it is not there) under Wine, on a
# virtual display, with the servo simulated inside the program detected and READ:
# docs/screenshot-windows.png in Japanese, docs/screenshot-windows-en.png in English.
#   VARNELLO_WINDOWS_BUILD  the Windows build to take varnello.exe from (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VARNELLO_WINDOWS_BUILD:-build-windows}
exe=$build/window/app/varnello.exe
if [ ! -f "$exe" ]; then
  scripts/build-windows.sh
  build=build-windows
  exe=$build/window/app/varnello.exe
fi
[ -f "$exe" ] || { echo "screenshot-windows: the build made no $exe" >&2; exit 1; }
for tool in Xvfb xdotool xwd convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "screenshot-windows: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done
# A prefix of its own, holding Wine's symbol font: Wine draws the caption's close button with
# it, and this Wine does not find it in its own data folder.
prefix=$(cd "$build" && pwd)/wine-prefix-screenshots
tests/windows/wine.sh "$prefix" cmd /c exit </dev/null >/dev/null 2>&1
marlett=/usr/share/wine/fonts/marlett.ttf # Debian's fonts-wine
if [ -f "$marlett" ]; then
  cp "$marlett" "$prefix/drive_c/windows/Fonts/"
else
  echo "screenshot-windows: no $marlett (Debian's fonts-wine): the close button shows a letter" >&2
fi
tests/windows/window/photograph.py --program "$exe" --prefix "$prefix" --lang ja \
  --out docs/screenshot-windows.png
tests/windows/window/photograph.py --program "$exe" --prefix "$prefix" --lang en \
  --out docs/screenshot-windows-en.png
