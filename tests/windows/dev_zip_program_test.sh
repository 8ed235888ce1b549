#!/usr/bin/env bash
# A Windows program of one's own on the library zip alone: the zip is made from the build under
# test and unpacked into an empty folder; the README's program (read_stretch.cpp and its
# CMakeLists.txt, from "Use it as a library") is cross-built with the README's commands for
# Windows as they stand there, against the unpacked zip only. The program imports no DLL but
# Windows' own (no -static was given: the package brings it), and under Wine, with nothing on
# Wine's search path, it reads and writes varnello-sim's servo through a COM port that Wine maps
# to the simulator's pseudo-terminal; on a port that does not exist it says why, exit status 3.
# Usage: dev_zip_program_test.sh SOURCE_DIR BUILD_DIR WORK_DIR VARNELLO_SIM
# Exit status 77 (a skip to CTest) when varnello-sim of the Linux build is not built.
set -uo pipefail
sim=$4
if [ ! -x "$sim" ]; then
  echo "SKIP: $sim is not built (scripts/build.sh builds it)"
  exit 77
fi
source "$(dirname "$0")/package_test_start.sh"
here=$(cd "$(dirname "$0")" && pwd)
objdump=x86_64-w64-mingw32-objdump

# The fenced blocks of one language in one section of the README, in order, split by NUL.
blocks() {
  awk -v lang="$1" -v section="$2" '
    /^## / { inside = ($0 == "## " section) }
    inside && $0 == "```" lang { grab = 1; next }
    grab && /^```/ { grab = 0; printf "%c", 0; next }
    grab { print }
  ' "$source_dir/README.md"
}
mapfile -d '' cpp < <(blocks cpp "Use it as a library")
mapfile -d '' cmakelists < <(blocks cmake "Use it as a library")
mapfile -d '' commands < <(blocks sh Windows)
[ ${#cpp[@]} -eq 1 ] && [ ${#cmakelists[@]} -eq 1 ] && [ ${#commands[@]} -eq 1 ] || {
  echo "FAIL: the README has ${#cpp[@]} C++ and ${#cmakelists[@]} CMake blocks in its library section and ${#commands[@]} sh blocks in its Windows section, not one each"
  exit 1
}

# The folder the README's commands run in: the zip and the program's folder, nothing else.
mkdir -p "$work/user/read_stretch"
"$source_dir/packaging/windows/make-zip.sh" --dev "$build" \
  "$work/user/varnello-$version-windows-x86_64-dev.zip" >/dev/null || exit 1
printf '%s' "${cpp[0]}" >"$work/user/read_stretch/read_stretch.cpp"
printf '%s' "${cmakelists[0]}" >"$work/user/read_stretch/CMakeLists.txt"
# No other prefix from the environment: only the unpacked zip can give Varnello (checked below).
if (cd "$work/user" && CMAKE_PREFIX_PATH= bash -euo pipefail -c "${commands[0]}") \
  >"$work/build.log" 2>&1; then
  echo "built read_stretch.exe with the README's commands"
else
  grep -m 15 -iE "error" "$work/build.log" || tail -15 "$work/build.log"
  fail "the README's commands did not build the program against the unpacked zip"
fi
exe=$work/user/read_stretch/build-windows/read_stretch.exe
if [ ! -f "$exe" ]; then
  fail "no $exe"
  echo "$failures failure(s); the files are in $work"
  exit 1
fi
grep -q "Varnello_DIR:PATH=$work/user/varnello-$version-windows-x86_64-dev/" \
  "$work/user/read_stretch/build-windows/CMakeCache.txt" ||
  fail "Varnello was not found in the unpacked zip: $(grep Varnello_DIR "$work/user/read_stretch/build-windows/CMakeCache.txt")"

# The prefix exists after the first program: each import must be a DLL of Wine's Windows.
run() { # run NAME ARGS...: read_stretch.exe under Wine beside the simulator, its port first
  local name=$1
  shift
  VARNELLO_SIM_LOG=$work/$name.log WINEPATH= "$here/run_with_sim.sh" --sim "$sim" \
    --prefix "$prefix" --sim-arg --id --sim-arg 1 -- cmd /c "$(winepath_of "$exe")" "$@" \
    >"$work/$name.out" 2>&1
  local status=$?
  tr -d '\r' <"$work/$name.out" >"$work/$name.txt"
  echo "$name: exit $status: $(head -c 300 "$work/$name.txt" | tr '\n' ' ')"
  return $status
}
winepath_of() { echo "Z:${1//\//\\}"; }

# %VARNELLO_TEST_COM%: cmd puts in the COM port that run_with_sim.sh maps.
run servo '%VARNELLO_TEST_COM%'
status=$?
[ $status -eq 0 ] && grep -qx "STR=60" "$work/servo.txt" && grep -qx "written" "$work/servo.txt" ||
  fail "read_stretch.exe on the simulator's port: exit $status"
# The memory write is 0xC1 0x00 and 58 nibbles; the log shows what the servo took.
grep -q " pc 115200 C1 00 " "$work/servo.log" || fail "the servo saw no memory write"

run missing COM250
status=$?
[ $status -eq 3 ] && grep -q "COM250" "$work/missing.txt" ||
  fail "read_stretch.exe on a port that does not exist: exit $status, not 3 with the port's name"

imports=$($objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || fail "read_stretch.exe: no imports read"
for dll in $imports; do
  [ -f "$prefix/drive_c/windows/system32/$(tr '[:upper:]' '[:lower:]' <<<"$dll")" ] ||
    fail "read_stretch.exe imports $dll, which Windows does not have"
done
echo "read_stretch.exe imports: $(echo $imports)"

[ $failures -eq 0 ] || { echo "$failures failure(s); the files are in $work"; exit 1; }
rm -rf "$work"
echo "a program of one's own builds on the library zip alone and runs on Windows"
