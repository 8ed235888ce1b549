#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs every test (windows run offscreen). Each test step
# fails, too, when a varnello-sim or varnello-cli it started outlives it (scripts/leftovers.py).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
scripts/leftovers.py ctest --test-dir build --output-on-failure --parallel "$(nproc)"
# The core and varnello-cli for Windows (MinGW-w64), their tests under Wine.
scripts/build-windows.sh
scripts/leftovers.py ctest --test-dir build-windows --output-on-failure --parallel "$(nproc)"
# The serial link under ThreadSanitizer and AddressSanitizer.
scripts/leftovers.py scripts/sanitize.sh
# Every fuzz target for a bounded time (clang, AddressSanitizer and UndefinedBehaviorSanitizer).
scripts/fuzz.sh all 30
