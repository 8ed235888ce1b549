#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs, from Debian's packages, what this machine lacks for:
#   scripts/setup.sh run   the window and the simulated servo (scripts/run.sh) alone;
#   scripts/setup.sh       everything: also the command-line tool, the Python module, the tests,
#                          the packaging, the Windows cross build under Wine and the sanitizers.
# Safe to run again: it installs nothing when everything is there.
set -euo pipefail

# The window and varnello-sim: the compiler and build tools, Python 3 for the translation table,
# Qt 6 (its X11 platform plugin included; Qt Charts' CMake package needs Qt OpenGL's), the
# header-only command line and JSON, and the face the window is drawn in.
packages=(
  g++ cmake ninja-build python3
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-charts-dev libqt6opengl6-dev qt6-qpa-plugins
  libgl-dev
  libcli11-dev nlohmann-json3-dev
  fonts-ipafont-gothic
)
case "${1:-all}" in
  run) ;;
  all)
    packages+=(
      clang libclang-rt-14-dev
      # The check that every C++ file is as the tree's .clang-format writes it.
      clang-format
      qt6-l10n-tools qt6-tools-dev
      libgtest-dev libgmock-dev
      # The Python module, and the virtual environments its pip install test makes.
      pybind11-dev python3-dev python3-pytest python3-serial python3-venv
      xvfb xauth x11-utils
      help2man appstream desktop-file-utils dpkg-dev file lintian
      g++-mingw-w64-x86-64-posix wine64 googletest zip unzip
      nsis xdotool imagemagick x11-apps fonts-wine
      # ImageMagick reads SVG (the Windows icons) only through this coder package, which it merely
      # recommends.
      libmagickcore-6.q16-6-extra
    )
    ;;
  *)
    echo "usage: scripts/setup.sh [run]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then
  sudo=sudo
  command -v sudo >/dev/null || { echo "setup: run as root, or install: ${missing[*]}" >&2; exit 1; }
else
  sudo=
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
