#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the Windows packages in build-windows/, cross-built with MinGW-w64 (installs what is
# missing, then builds): varnello-<version>-windows-x86_64.zip, the programs to unpack and run
# anywhere, varnello-<version>-windows-x86_64-dev.zip, the C++ library for programs of one's own,
# and varnello-<version>-setup.exe, the installer (NSIS; /S installs silently). Prints
# each package's path and size. Fails, naming it, when the build has no window program
# (varnello.exe).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build-windows.sh
version=$(sed -n 's/^project(Varnello VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
zip=$(packaging/windows/make-zip.sh build-windows "build-windows/varnello-$version-windows-x86_64.zip")
dev_zip=$(packaging/windows/make-zip.sh --dev build-windows "build-windows/varnello-$version-windows-x86_64-dev.zip")
setup=$(packaging/windows/make-installer.sh build-windows "build-windows/varnello-$version-setup.exe")
unzip -l "$zip"
for package in "$zip" "$dev_zip" "$setup"; do
  echo "$package: $(stat -c %s "$package") bytes"
done
