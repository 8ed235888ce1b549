#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Configures and builds the whole tree into build/ (Release with debug information), also where
# scripts/run.sh configured that folder for the window and the simulator alone.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLO_WINDOW_ONLY=OFF >/dev/null
cmake --build build --parallel "$(nproc)"
