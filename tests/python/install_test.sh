#!/bin/sh
# `cmake --install` of the component python with the prefix /usr puts the package into a folder on
# the interpreter's own path there, and what it installs works on its own, away from the build.
#
# Usage: install_test.sh CMAKE BUILD_DIR PYTHON INSTALL_DIR
set -eu
cmake=$1 build=$2 python=$3 dir=$4
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

"$python" -c "import sys; sys.exit(0 if '/usr/$dir' in sys.path else
    'the module would go to /usr/$dir, which this python3 does not search')"

DESTDIR=$stage "$cmake" --install "$build" --prefix /usr --component python >/dev/null
cd "$stage"
found=$(cd "usr/$dir" && find . -type f | sort | sed 's|^\./||')
expected="varnello/__init__.py
varnello/_errors.py
varnello/_records.py
varnello/_varnello.$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX")[1:])')
varnello/_varnello.pyi
varnello/py.typed"
if [ "$found" != "$expected" ]; then
  printf 'installed:\n%s\nexpected:\n%s\n' "$found" "$expected" >&2
  exit 1
fi

PYTHONPATH=$stage/usr/$dir PYTHONNOUSERSITE=1 "$python" - "$stage" <<'PROGRAM'
import sys
import varnello

assert varnello.__file__.startswith(sys.argv[1]), varnello.__file__
with varnello.SimulatedBus(id=3) as bus:
    params = bus.read_parameters(3)
    params.stretch = 90
    assert bus.write_parameters(3, params).stretch == 90
print("installed module works:", varnello.__file__)
PROGRAM
