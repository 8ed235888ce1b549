#!/usr/bin/env bash
# Renders docs/screenshot.png from the program's own window (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
build/tools/varnello-screenshot docs/screenshot.png "$@"
