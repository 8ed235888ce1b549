#!/usr/bin/env bash
# Fails, naming them, if PROGRAM loads any Qt library. Usage: loads_no_qt.sh PROGRAM
set -uo pipefail
if ! libraries=$(ldd "$1" 2>&1); then
  echo "ldd cannot read $1: $libraries"
  exit 1
fi
if qt=$(grep -i 'libqt' <<<"$libraries"); then
  echo "$(basename "$1") loads Qt:"
  echo "$qt"
  exit 1
fi
echo "$(basename "$1") loads no Qt library"
