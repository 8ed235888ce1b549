#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders the README's pictures from the program's own window, one per language (no display
# needed): docs/screenshot.png in Japanese, docs/screenshot-en.png in English. Further arguments
# go to both windows (for example the demo's ports through VARNELLO_PORTS).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build/tools/varnello-screenshot docs/screenshot.png --lang ja "$@"
build/tools/varnello-screenshot docs/screenshot-en.png --lang en "$@"
