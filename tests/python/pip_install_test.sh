#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# `pip install` of the source tree into a new virtual environment, without a network: the module it
# installs reads and writes varnello-sim's servo from that environment, away from the tree and the
# build, and `pip uninstall` takes every file away again.
#
# Usage: pip_install_test.sh debian|sdist|second SOURCE_DIR VARNELLO_SIM PYTHON BUILD_DIR
#   debian  PYTHON (Debian's python3) makes the environment; pip builds in its own isolation.
#   sdist   the same from the source distribution the backend makes of the tree, which pip
#           unpacks and builds elsewhere (in a temporary build, not in BUILD_DIR).
#   second  the python3 first on PATH, where it is another CPython than PYTHON; pip builds with
#           --no-build-isolation. Exits 77 (skipped) with the reason when there is none, or when it
#           cannot make an environment or build a module without a network.
# BUILD_DIR keeps the CMake build of the core and the module, one for each interpreter version,
# so that a later run builds only what changed.
set -eu
mode=$1 source=$2 sim=$3 python=$4 build=$5
skip() {
  echo "skipped: $*"
  exit 77
}

pip_options=
if [ "$mode" = second ]; then
  second=$(command -v python3) || skip "no python3 on PATH"
  debian_prefix=$("$python" -c 'import sys; print(sys.base_prefix)')
  second_prefix=$("$second" -c 'import sys; print(sys.base_prefix)') ||
    skip "$second does not run"
  [ "$second_prefix" != "$debian_prefix" ] ||
    skip "python3 on PATH ($second) is $python's interpreter; there is no second CPython"
  "$second" -c 'import sys; sys.exit(sys.implementation.name != "cpython" or sys.version_info < (3, 9))' ||
    skip "$second is not CPython 3.9 or later"
  "$second" -c 'import os, sysconfig; import ensurepip, venv
os.stat(os.path.join(sysconfig.get_paths()["include"], "Python.h"))' 2>/dev/null ||
    skip "$second lacks venv, ensurepip or its C headers (Python.h)"
  python=$second
  pip_options=--no-build-isolation
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" -m venv "$work/venv"
venv_python=$work/venv/bin/python
echo "installing into a virtual environment of $("$venv_python" -c 'import sys; print(sys.version.split()[0], sys.base_prefix)')"
build=$build/$("$venv_python" -c 'import sys; print(sys.implementation.cache_tag)')
target=$source
if [ "$mode" = sdist ]; then
  mkdir "$work/dist"
  (cd "$source" && "$venv_python" -c '
import sys
sys.path.insert(0, "python/build_backend")
import varnello_build
print(varnello_build.build_sdist(sys.argv[1]))' "$work/dist") >"$work/sdist-name"
  target=$work/dist/$(cat "$work/sdist-name")
  # What a source distribution must hold besides the build's own sources.
  listing=$(tar -tzf "$target")
  for member in PKG-INFO pyproject.toml CMakeLists.txt LICENSE python/build_backend/varnello_build.py \
    python/varnello/__init__.py varnello/Version.h cmake/VarnelloConfig.cmake.in; do
    printf '%s\n' "$listing" | grep -qx "varnello-[0-9.]*/$member" ||
      { echo "the source distribution lacks $member" >&2; exit 1; }
  done
  if printf '%s\n' "$listing" | grep -E '__pycache__|\.pyc$|\.so$|\.o$|CMakeCache\.txt$'; then
    echo "the source distribution holds the above, which no build needs" >&2
    exit 1
  fi
else
  pip_options="$pip_options --config-settings build-dir=$build"
fi
# Nothing may come from a package index or a folder of wheels: the build must need none.
unset PIP_FIND_LINKS PIP_INDEX_URL PIP_EXTRA_INDEX_URL
PIP_CONFIG_FILE=/dev/null "$venv_python" -m pip install --no-index --no-cache-dir \
  --disable-pip-version-check $pip_options "$target"

# From a folder of its own, with nothing on PYTHONPATH: only the environment's copy can load.
cd "$work"
env -u PYTHONPATH PYTHONNOUSERSITE=1 PYTHONDONTWRITEBYTECODE=1 "$venv_python" - "$sim" "$work" <<'PROGRAM'
import os
import subprocess
import sys
import sysconfig

import varnello

sim, work = sys.argv[1:]
site = sysconfig.get_paths()["platlib"]
assert varnello.__file__ == os.path.join(site, "varnello", "__init__.py"), varnello.__file__
from importlib import metadata
assert metadata.version("varnello") == varnello.__version__, metadata.version("varnello")

link = os.path.join(work, "ttyQLX0")
program = subprocess.Popen([sim, "--link", link, "--id", "7", "--rate", "115200"],
                           stdout=subprocess.PIPE, text=True)
try:
    ready = program.stdout.readline()
    assert ready.startswith("varnello-sim: ready:"), ready
    with varnello.Bus(link, rate=115200) as bus:
        params = bus.read_parameters(7)
        stretch = 60 if params.stretch != 60 else 70
        params.stretch = stretch
        bus.write_parameters(7, params)
        assert bus.read_parameters(7).stretch == stretch
        # Nothing answers at another ID.
        try:
            bus.read_parameters(8)
        except varnello.ServoError:
            pass
        else:
            raise AssertionError("ID 8 answered")
finally:
    program.terminate()
    program.wait(10)
print("the installed module read and wrote varnello-sim's servo:", varnello.__file__)
PROGRAM

PIP_CONFIG_FILE=/dev/null "$venv_python" -m pip uninstall -y --disable-pip-version-check varnello
left=$(cd "$work/venv" && find . -path '*varnello*' -print)
if [ -n "$left" ]; then
  printf 'pip uninstall left:\n%s\n' "$left" >&2
  exit 1
fi
if PYTHONNOUSERSITE=1 "$venv_python" -c 'import varnello' 2>/dev/null; then
  echo "varnello still imports after pip uninstall" >&2
  exit 1
fi
