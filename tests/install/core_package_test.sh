#!/usr/bin/env bash
# The core as an installed package, used by a program of its own:
#  (a) cmake --install puts the core's headers, libraries and CMake package into a fresh prefix;
#  (b) examples/read_parameters configures and builds against that prefix alone;
#  (c) it reads the parameters of varnello-sim's servo;
#  (d) every installed header compiles alone, with no include path but the prefix's (so no Qt);
#  (e) the example loads no Qt library;
#  (f) every symbol the libraries define for a program to link lies in namespace varnello.
# Each part prints PASS or FAIL with what failed; the test fails if any part does.
# Usage: core_package_test.sh CMAKE BUILD_DIR SOURCE_DIR VARNELLO_SIM CXX
set -uo pipefail
cmake=$1 build=$2 source=$3 sim=$4 cxx=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
failed=()
pass() { echo "PASS ($1) $2"; }
fail() {
  echo "FAIL ($1) $2"
  failed+=("$1")
}

# (a)
if ! out=$("$cmake" --install "$build" --prefix "$prefix" 2>&1); then
  fail a "cmake --install failed: $out"
else
  missing=()
  for f in include/varnello/varnello.h include/varnello/serial/CommX.h \
    include/varnello/platform/linux/Termios2.h include/varnello/protocol/QlxProtocol.h \
    include/varnello/servo/ServoOperations.h include/varnello/bus/Bus.h; do
    [ -f "$prefix/$f" ] || missing+=("$f")
  done
  # Only what a program on this system can include.
  [ -e "$prefix/include/varnello/platform/windows" ] && missing+=("(windows/ is installed)")
  # The library folder is lib/ or the multiarch one, as the build's prefix chose.
  libdir=$(dirname "$(find "$prefix" -name VarnelloConfig.cmake | head -1)")
  libdir=${libdir%/cmake/Varnello}
  [ -f "$libdir/cmake/Varnello/VarnelloTargets.cmake" ] || missing+=("VarnelloTargets.cmake")
  for layer in serial platform protocol servo bus ini angles files simulated; do
    [ -f "$libdir/libvarnello_$layer.a" ] || missing+=("libvarnello_$layer.a")
  done
  # No other top-level include folder.
  others=$(find "$prefix/include" -mindepth 1 -maxdepth 1 ! -name varnello)
  [ -z "$others" ] && [ -z "$(find "$prefix/include" -maxdepth 1 -type f)" ] ||
    missing+=("(other include folders: $others)")
  if [ ${#missing[@]} -eq 0 ]; then
    pass a "installed the core's headers, libraries and package into the prefix"
  else
    fail a "not installed: ${missing[*]}"
  fi
fi

# (b) The build tree must not be found: only the prefix is searched for Varnello.
example=$work/example
if out=$("$cmake" -S "$source/examples/read_parameters" -B "$example" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_CXX_COMPILER="$cxx" 2>&1) &&
  grep -q "Varnello_DIR:PATH=$prefix/" "$example/CMakeCache.txt" &&
  out=$("$cmake" --build "$example" 2>&1); then
  pass b "examples/read_parameters built against the installed package"
  built=1
else
  fail b "examples/read_parameters did not configure or build against the prefix:"
  echo "$out" | grep -m 15 -E "error|Error|rror:" || echo "$out" | tail -15
  built=0
fi

# (c)
if [ "$built" = 1 ]; then
  link=$work/ttyQLX0
  "$sim" --link "$link" --id 3 --log "$work/sim.log" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q "ready:" "$work/sim.out" && break
    sleep 0.05
  done
  out=$("$example/read_parameters" "$link" 3 115200 2>&1)
  status=$?
  # Values of the simulated servo's memory that are shown unclamped, in varnello-cli's keys.
  if [ $status -eq 0 ] && grep -qx "LIM_L=11500" <<<"$out" &&
    grep -qx "LIM_R=3500" <<<"$out" && grep -qx "OFFSET=220" <<<"$out" &&
    [ "$(grep -c '=' <<<"$out")" -eq 15 ] && grep -q " pc 115200 A3 00$" "$work/sim.log"; then
    pass c "read the parameter set of varnello-sim's servo"
  else
    fail c "read_parameters exited $status and printed: $out"
  fi
  # The exit statuses of varnello-cli: 3 for a port that does not open, with its cause.
  out=$("$example/read_parameters" "$work/no-such-port" 3 2>&1)
  status=$?
  if [ $status -eq 3 ] && grep -q "no such device" <<<"$out"; then
    pass c "a missing port is status 3 with its cause"
  else
    fail c "a missing port gave status $status: $out"
  fi
else
  fail c "not run: the example was not built"
fi

# (d)
bad=()
while IFS= read -r header; do
  name=${header#"$prefix/include/"}
  if ! msg=$(echo "#include <$name>" | "$cxx" -std=c++20 -fsyntax-only -I "$prefix/include" \
    -x c++ - 2>&1); then
    bad+=("$name: $(grep -m1 'error' <<<"$msg")")
  fi
done < <(find "$prefix/include/varnello" -name '*.h' | sort)
if [ ${#bad[@]} -eq 0 ]; then
  pass d "every installed header compiles alone without Qt"
else
  fail d "${#bad[@]} installed header(s) do not compile alone without Qt:"
  printf '    %s\n' "${bad[@]}"
fi

# (e)
if [ "$built" = 1 ]; then
  if out=$("$here/../sim/loads_no_qt.sh" "$example/read_parameters"); then
    pass e "$out"
  else
    fail e "$out"
  fi
else
  fail e "not run: the example was not built"
fi

# (f) Strong symbols only: the weak ones are the standard library's templates and inline
# functions, which every program that uses them defines alike.
if [ -n "${libdir:-}" ]; then
  outside=$(for a in "$libdir"/libvarnello_*.a; do nm -C --defined-only --extern-only "$a"; done |
    awk '$2 ~ /^[TDBR]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    grep -v '^varnello::' |
    grep -vE '^(typeinfo|typeinfo name|vtable|VTT|guard variable|construction vtable) for varnello::' |
    grep -vE '^(non-virtual |virtual )?thunk to varnello::' | sort -u)
  if [ -z "$outside" ]; then
    pass f "every symbol the libraries export lies in namespace varnello"
  else
    fail f "symbols outside namespace varnello:"
    echo "$outside" | head -20 | sed 's/^/    /'
  fi
else
  fail f "not run: the libraries were not installed"
fi

if [ ${#failed[@]} -ne 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
