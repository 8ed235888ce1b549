#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes build-windows/varnello-cli-<version>-windows-x86_64.zip: varnello-cli.exe and the DLLs it
# needs, cross-built with MinGW-w64 (installs what is missing, then builds). Prints the zip's path
# and size.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build-windows.sh
version=$(sed -n 's/^project(Varnello VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$(packaging/windows/make-zip.sh build-windows "build-windows/varnello-cli-$version-windows-x86_64.zip")
echo "$zip: $(stat -c %s "$zip") bytes"
unzip -l "$zip"
