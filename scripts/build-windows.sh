#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds the core, varnello-cli.exe and their tests for 64-bit Windows into build-windows/,
# with MinGW-w64 (Release with debug information). scripts/setup.sh installs the toolchain.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-windows --parallel "$(nproc)"
