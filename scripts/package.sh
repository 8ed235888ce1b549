#!/usr/bin/env bash
# Builds the Debian package (cpack -G DEB) of the whole install under /usr: the three programs,
# the menu entry, the icon, the AppStream metadata, the man pages and bash completion, and the
# core for other programs. Its dependencies come from the binaries. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd build && cpack -G DEB >/dev/null)
ls -1 "$PWD"/build/varnello_*.deb
