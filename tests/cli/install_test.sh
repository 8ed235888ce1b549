#!/usr/bin/env bash
# cmake --install into a fresh prefix: the three programs in bin/, the menu entry and its icon
# under share/, and the installed varnello-cli runs from there.
# Usage: install_test.sh CMAKE BUILD_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
for program in varnello varnello-cli varnello-sim; do
  [ -x "$prefix/bin/$program" ] || { echo "not installed: bin/$program"; exit 1; }
done
desktop=$prefix/share/applications/varnello.desktop
icon=$prefix/share/icons/hicolor/scalable/apps/varnello.svg
[ -f "$desktop" ] || { echo "not installed: the menu entry"; exit 1; }
[ -f "$icon" ] || { echo "not installed: the icon"; exit 1; }
grep -qx 'Exec=varnello' "$desktop" || { echo "the menu entry does not start varnello"; exit 1; }
grep -qx 'Icon=varnello' "$desktop" || { echo "the menu entry names another icon"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop"
fi

output=$("$prefix/bin/varnello-cli" --simulate version)
[ "$output" = "VERSION=18" ] || { echo "installed varnello-cli printed: $output"; exit 1; }
"$prefix/bin/varnello-sim" --help | grep -q -- '--link PATH' ||
  { echo "installed varnello-sim does not run"; exit 1; }
echo "installed into $prefix: bin/, share/applications/, share/icons/; varnello-cli runs"
