#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages with cpack, in a build of their own under build/deb (for the prefix
# /usr): varnello (the window), varnello-cli (with varnello-sim), libvarnello-dev (the core for
# programs of one's own), python3-varnello (the Python module), and a -dbgsym package of debug
# symbols beside each with binaries. Prints the packages' paths.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
packaging/debian/make-packages.sh . build/deb
