#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Configures and builds the whole tree into build/ (Release with debug information).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$(nproc)"
