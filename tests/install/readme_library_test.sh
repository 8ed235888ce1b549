#!/usr/bin/env bash
# The README's "Use it as a library" programs, run as they stand there: the C++ program and its
# CMakeLists.txt built against the installed package (nothing of the build tree), and the Python
# program on the built module, each against varnello-sim on a pseudo-terminal. A servo's write
# must reach the simulator (its log shows the memory write).
# Usage: readme_library_test.sh CMAKE BUILD_DIR SOURCE_DIR VARNELLO_SIM CXX PYTHON PYTHON_MODULE_DIR
set -uo pipefail
cmake=$1 build=$2 source=$3 sim=$4 cxx=$5 interpreter=$6 pymodule=$7
work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL $*"
  failed=1
}

# The fenced blocks of one language in the README's library section, in order, split by NUL.
blocks() {
  awk -v lang="$1" '
    /^## / { inside = ($0 == "## Use it as a library") }
    inside && $0 == "```" lang { grab = 1; next }
    grab && /^```/ { grab = 0; printf "%c", 0; next }
    grab { print }
  ' "$source/README.md"
}
mapfile -d '' cpp < <(blocks cpp)
mapfile -d '' cmakelists < <(blocks cmake)
mapfile -d '' python < <(blocks python)
[ ${#cpp[@]} -eq 1 ] && [ ${#cmakelists[@]} -eq 1 ] && [ ${#python[@]} -eq 1 ] ||
  { echo "FAIL the section has ${#cpp[@]} C++, ${#cmakelists[@]} CMake and ${#python[@]} Python blocks, not one each"; exit 1; }

# Starts the simulator behind $work/tty-NAME and sets link to that path. It runs in this shell,
# not in "$(...)", whose subshell would take the simulator's PID with it and leave it running.
start_sim() {
  link=$work/tty-$1
  rm -f "$work/sim.out"
  "$sim" --link "$link" --id 1 --log "$work/sim-$1.log" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q "ready:" "$work/sim.out" 2>/dev/null && break
    sleep 0.05
  done
}
stop_sim() {
  kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  sim_pid=
}
# The memory write is 0xC1 0x00 and 58 nibbles; the log shows what the servo took.
wrote() { grep -q " pc 115200 C1 00 " "$work/sim-$1.log"; }

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL cmake --install"; exit 1; }

# C++: the file names the README gives.
mkdir -p "$work/cpp"
printf '%s' "${cpp[0]}" >"$work/cpp/read_stretch.cpp"
printf '%s' "${cmakelists[0]}" >"$work/cpp/CMakeLists.txt"
if "$cmake" -S "$work/cpp" -B "$work/cpp/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_CXX_COMPILER="$cxx" >"$work/cpp.log" 2>&1 &&
  "$cmake" --build "$work/cpp/build" >>"$work/cpp.log" 2>&1; then
  start_sim cpp
  out=$("$work/cpp/build/read_stretch" "$link" 2>&1)
  status=$?
  stop_sim
  if [ $status -eq 0 ] && grep -qx "STR=60" <<<"$out" && grep -qx "written" <<<"$out" && wrote cpp; then
    echo "PASS the C++ program read and wrote the servo"
  else
    fail "the C++ program exited $status: $out"
  fi
else
  grep -m 15 -iE "error" "$work/cpp.log" || tail -15 "$work/cpp.log"
  fail "the C++ program did not build against the installed package"
fi

# Python
printf '%s' "${python[0]}" >"$work/snippet.py"
start_sim py
out=$(PYTHONPATH="$pymodule" "$interpreter" "$work/snippet.py" "$link" 2>&1)
status=$?
stop_sim
if [ $status -eq 0 ] && grep -qx "STR=60" <<<"$out" && grep -q "'speed': 60" <<<"$out" && wrote py; then
  echo "PASS the Python program read and wrote the servo"
else
  fail "the Python program exited $status: $out"
fi
exit $failed
