#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs a fuzz target (or all of them, one after the other) for SECONDS each, under
# AddressSanitizer and UndefinedBehaviorSanitizer, and prints its executions and executions per
# second. Builds the targets with clang into build-fuzz/ first (nothing when they are up to date).
#
# Usage: scripts/fuzz.sh TARGET|all SECONDS [libFuzzer options...]
#   TARGET is a name of fuzz/corpus/ (ini_store, parameter_file, servo_replies, port_list, ...).
#
# Each run starts from a scratch copy of the target's seed corpus, so the tree's corpus never
# grows; new inputs, crash files and the run's own files stay in a scratch folder, removed unless
# something was found. It is made in $VARNELLO_FUZZ_SCRATCH, else in /dev/shm (the parameter
# file target writes and syncs files on every input: memory keeps that fast), else in $TMPDIR.
# Exit status: 0 when every run ended without a finding, 1 otherwise, 2 for a usage error.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || ! [[ $2 =~ ^[1-9][0-9]*$ ]]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
target=$1 seconds=$2
shift 2

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLO_FUZZ=ON \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
# One line a target: its name, then the libFuzzer options it always runs with.
declare -A options=()
known=()
while read -r name flags; do
  known+=("$name")
  options[$name]=$flags
done <"$build/fuzz_targets.txt"
if [ "$target" = all ]; then
  targets=("${known[@]}")
elif printf '%s\n' "${known[@]}" | grep -qxF -- "$target"; then
  targets=("$target")
else
  echo "fuzz.sh: no target \"$target\"; the targets are: ${known[*]}" >&2
  exit 2
fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

scratch_root=${VARNELLO_FUZZ_SCRATCH:-}
if [ -z "$scratch_root" ]; then
  scratch_root=${TMPDIR:-/tmp}
  [ -d /dev/shm ] && [ -w /dev/shm ] && scratch_root=/dev/shm
fi
scratch=$(mktemp -d "$scratch_root/varnello-fuzz.XXXXXX")
found=()
for name in "${targets[@]}"; do
  work="$scratch/$name"
  mkdir -p "$work/corpus" "$work/crashes" "$work/tmp"
  cp -R "fuzz/corpus/$name/." "$work/corpus/"
  echo "== $name: $seconds s" >&2
  # -timeout makes a hang a finding; the log keeps the sanitizer's report and the final figures.
  status=0
  # shellcheck disable=SC2086 # the target's options are words
  (cd "$work" && TMPDIR="$work/tmp" "$OLDPWD/$build/fuzz/fuzz_$name" corpus \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/" ${options[$name]} "$@") >"$work/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -1)
  units=$(find "$work/corpus" -type f | wc -l)
  echo "$name: ${runs:-?} executions, ${rate:-?} exec/s, corpus ${units} inputs" >&2
  if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/crashes")" ]; then
    found+=("$name")
    grep -aE 'ERROR|runtime error|property broken|SUMMARY|Test unit written' "$work/log" >&2 || true
    echo "$name: FOUND something (exit status $status); log and inputs: $work" >&2
  fi
done

if [ ${#found[@]} -gt 0 ]; then
  echo "fuzz.sh: findings in ${found[*]}; kept $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
