#!/usr/bin/env bash
# The Windows zip runs on its own: unpacked into an empty folder, varnello-cli.exe starts under
# Wine with no toolchain DLL on Wine's search path, and talks to its simulated servo.
# Usage: zip_runs_alone_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -uo pipefail
source_dir=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
zip=$("$source_dir/packaging/windows/make-zip.sh" "$build" "$work/varnello-cli-test.zip") || exit 1
(cd "$work" && unzip -q "$zip") || exit 1
folder=$work/varnello-cli-test
echo "in the zip: $(cd "$folder" && echo *)"

# No toolchain DLL on Wine's search path: only the zip's own.
output=$(cd "$folder" && WINEPATH= "$source_dir/tests/windows/wine.sh" "$build/wine-prefix" \
  varnello-cli.exe --simulate --sim-id 6 --id 6 --json version 2>&1)
status=$?
echo "$output"
if [ $status -ne 0 ] || ! tr -d '\r' <<<"$output" | grep -q '"VERSION"'; then
  echo "FAIL: the unpacked varnello-cli.exe did not run (exit $status)"
  exit 1
fi
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  [ -f "$folder/$dll" ] || { echo "FAIL: $dll is missing from the zip"; exit 1; }
done
echo "the zip runs alone"
