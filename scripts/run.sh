#!/usr/bin/env bash
# Installs what is missing, builds, and starts Varnello. Arguments go to the program ("-V").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/app/varnello "$@"
