#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages. BUILD_DIR is configured for the prefix /usr (so that GNUInstallDirs
# puts the libraries and the CMake package in the multiarch folder, as Debian's own tools do) and
# without the tests, built, and packed by cpack; then the path of each package (.deb) and of each
# package of debug symbols (.ddeb) is printed. Further arguments go to cmake's configuration (a
# compiler, a compiler launcher).
#   make-packages.sh SOURCE_DIR BUILD_DIR [CMAKE_ARGUMENT...]
set -euo pipefail
source=$1 build=$2
shift 2
# Debian's build flags, hardened as its packages are: stack protector, checked string and memory
# functions, read-only relocations bound at start.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# From the source folder, which the debug information then names as ".".
compile=$(cd "$source" && echo "$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)")
link=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$compile" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
  -DCMAKE_MODULE_LINKER_FLAGS="$link" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
build=$(cd "$build" && pwd)
# Packages of an earlier run (of a component since dropped, say) must not be listed as this one's.
rm -f "$build"/*.deb "$build"/*.ddeb
if ! (cd "$build" && cpack) >"$build/cpack.log" 2>&1; then
  cat "$build/cpack.log" >&2
  exit 1
fi
ls -1 "$build"/*.deb "$build"/*.ddeb
