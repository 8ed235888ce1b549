#!/usr/bin/env bash
# The Windows zip runs on its own: unpacked into an empty folder and started in a fresh Wine
# prefix with nothing on Wine's search path, its programs run and varnello-cli.exe talks to its
# simulated servo. The zip holds no DLL, and every DLL a program imports is one that Windows
# itself has (the prefix's system32).
# Usage: zip_runs_alone_test.sh SOURCE_DIR BUILD_DIR WORK_DIR [--without-window]
#   --without-window: the build has no window program yet; the zip is checked without it.
set -uo pipefail
source "$(dirname "$0")/package_test_start.sh"
objdump=x86_64-w64-mingw32-objdump
mkdir -p "$work/unpacked"
zip=$("$source_dir/packaging/windows/make-zip.sh" "${package_options[@]}" "$build" \
  "$work/varnello-$version-windows-x86_64.zip") || exit 1
(cd "$work/unpacked" && unzip -q "$zip") || exit 1
folder=$work/unpacked/varnello-$version-windows-x86_64
echo "in the zip: $(cd "$folder" && echo *)"

# run NAME PROGRAM.exe ARGS...: in the unpacked folder, no toolchain DLL on Wine's search path.
run() {
  local name=$1
  shift
  (cd "$folder" && WINEPATH= "$source_dir/tests/windows/wine.sh" "$prefix" "$@") \
    >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  tr -d '\r' <"$work/$name.out" >"$work/$name.txt"
  echo "$name: exit $status: $(head -c 300 "$work/$name.txt")"
  [ $status -eq 0 ] || fail "$name: exit $status ($(head -c 300 "$work/$name.err"))"
}

programs=(varnello-cli.exe)
[ -z "$window" ] || programs+=(varnello.exe)
dlls=$(unzip -Z1 "$zip" | grep -i '\.dll$')
[ -z "$dlls" ] || fail "the zip holds DLLs: $dlls"
for exe in "${programs[@]}"; do
  [ -f "$folder/$exe" ] || { fail "$exe is missing from the zip"; continue; }
done

run cli-version varnello-cli.exe --version
grep -qx "varnello-cli $version" "$work/cli-version.txt" || fail "cli-version: not 'varnello-cli $version'"
run cli-simulate varnello-cli.exe --simulate --sim-id 6 --id 6 --json version
grep -q '"version":18' "$work/cli-simulate.txt" || fail "cli-simulate: no \"version\" in the output"
if [ -n "$window" ]; then
  run window-version varnello.exe --version
  grep -q "$version" "$work/window-version.txt" || fail "window-version: no $version in the output"
fi

# The prefix exists now: each import must be a DLL that Wine's Windows has in system32.
for exe in "${programs[@]}"; do
  [ -f "$folder/$exe" ] || continue
  imports=$($objdump -p "$folder/$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || fail "$exe: no imports read"
  for dll in $imports; do
    [ -f "$prefix/drive_c/windows/system32/$(tr '[:upper:]' '[:lower:]' <<<"$dll")" ] ||
      fail "$exe imports $dll, which Windows does not have"
  done
  echo "$exe imports: $(echo $imports)"
done
[ -n "$window" ] || echo "the build has no window program: the zip was checked without varnello.exe"
[ $failures -eq 0 ] || { echo "$failures failure(s); the files are in $work"; exit 1; }
echo "the zip runs alone"
