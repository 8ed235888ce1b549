#!/usr/bin/env bash
# varnello-cli.exe under Wine against varnello-sim, beside the Linux varnello-cli doing the same:
# each command runs once through a COM port that Wine maps to the simulator's pseudo-terminal and
# once on Linux, each against a fresh simulator, and both must give the same exit status, the same
# output and the same frames in the simulator's log (times left out). 115200 bit/s throughout:
# Wine does not set 625000 or 1250000 bit/s on a pseudo-terminal.
#
# Usage: cli_against_sim_test.sh WINDOWS_CLI.exe LINUX_CLI LINUX_SIM WORK_DIR
set -uo pipefail
windows_cli=$(realpath -m "$1") linux_cli=$(realpath -m "$2") sim=$(realpath -m "$3")
work=$(realpath -m "$4")
here=$(cd "$(dirname "$0")" && pwd)
com=COM42

for program in "$linux_cli" "$sim"; do
  if [ ! -x "$program" ]; then
    # The Linux programs come from the Linux build (scripts/build.sh), which scripts/test.sh
    # makes first; CTest reports this as skipped.
    echo "SKIP: $program is not built"
    exit 77
  fi
done

rm -rf "$work/run"
mkdir -p "$work/run/windows" "$work/run/linux"
cd "$work/run" || exit 1
prefix=$work/wine-prefix # a prefix of its own: mapping the port restarts its Wine server
link=$work/run/servo-windows

wine() { "$here/wine.sh" "$prefix" "$@"; }

# The port mapping: Wine's own registry setting, applied when its server next starts. It names
# the stable link, which each simulator below points at its own pseudo-terminal.
if ! wine reg query 'HKLM\Software\Wine\Ports' /v $com 2>/dev/null | grep -q "$link"; then
  wine reg add 'HKLM\Software\Wine\Ports' /v $com /d "$link" /f >/dev/null || exit 1
  WINEPREFIX=$prefix "$(dirname "$(readlink -f "$(command -v wine64 || echo /usr/lib/wine/wine64)")")/wineserver" -k 2>/dev/null
  sleep 1
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

sim_pid=
start_sim() { # start_sim LINK LOG [ARGS...]
  local link=$1 log=$2
  shift 2
  rm -f "$log"
  "$sim" --link "$link" --log "$log" "$@" >"$log.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    grep -q 'varnello-sim: ready' "$log.out" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "varnello-sim did not start:"
  cat "$log.out"
  exit 1
}
stop_sim() {
  kill "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
}
holder=
trap 'kill $holder 2>/dev/null; stop_sim' EXIT

# Frames only: "<seconds> <who> <rate> <bytes>" loses its time.
frames() { cut -d' ' -f2- "$1" 2>/dev/null; }

# run_both NAME SIM_ARGS -- CLI_ARGS: the command on both systems, compared. The output is
# compared through $output_filter; the port goes first as $port_args (none for a command that
# takes its ports from elsewhere).
output_filter=cat
port_args=(--port $com)
run_both() {
  local name=$1
  shift
  local sim_args=()
  while [ "$1" != -- ]; do
    sim_args+=("$1")
    shift
  done
  shift
  # Each side in a folder of its own, so that files named alike can be compared after.
  start_sim "$link" "$name.windows.log" "${sim_args[@]}"
  (cd windows && wine "$windows_cli" "${port_args[@]}" "$@") \
    >"$name.windows.out" 2>"$name.windows.err"
  local windows_status=$?
  stop_sim
  start_sim "$work/run/servo-linux" "$name.linux.log" "${sim_args[@]}"
  (cd linux && VARNELLO_PORTS="$com=$work/run/servo-linux" \
    "$linux_cli" "${port_args[@]}" "$@") >"$name.linux.out" 2>"$name.linux.err"
  local linux_status=$?
  stop_sim

  [ "$windows_status" -eq "$linux_status" ] ||
    fail "$name: exit status $windows_status on Windows, $linux_status on Linux ($(tr -d '\r' <"$name.windows.err"))"
  diff <(tr -d '\r' <"$name.windows.out" | $output_filter) <($output_filter <"$name.linux.out") \
    >"$name.out.diff" ||
    fail "$name: the output differs:$(printf '\n'; cat "$name.out.diff")"
  diff <(frames "$name.windows.log") <(frames "$name.linux.log") >"$name.log.diff" ||
    fail "$name: the servo saw different frames:$(printf '\n'; cat "$name.log.diff")"
  [ -s "$name.linux.log" ] || fail "$name: the servo saw no frame at all"
  echo "$name: exit $windows_status, $(wc -l <"$name.windows.log") line events, same on both"
}

# ports: the mapped port is listed from the registry, under its COM name.
wine "$windows_cli" ports >ports.out 2>ports.err || fail "ports: exit $? ($(cat ports.err))"
grep -q "^$com" <(tr -d '\r' <ports.out) || fail "ports: $com is not listed:$(printf '\n'; cat ports.out)"

# The servo answers at 115200 bit/s, the rate tried first: neither side tries another.
run_both detect --id 5 -- detect
run_both detect-json --id 5 -- detect --json
run_both read --id 3 -- --id 3 --rate 115200 read -o read.VXR
cmp -s windows/read.VXR linux/read.VXR ||
  fail "read -o: the saved files differ:$(printf '\n'; diff windows/read.VXR linux/read.VXR)"
run_both version --id 3 --servo-version 42 -- --id 3 --rate 115200 version
run_both set-id --id 3 -- --rate 115200 set-id 9
# The first column is the time of each sample, which differs from run to run.
output_filter="cut -d, -f2-"
run_both watch --id 2 -- --id 2 --rate 115200 watch --count 5 --interval 20
output_filter=cat
# write: the file just read with two values changed, then the read-back.
for side in windows linux; do
  sed -e 's/^STR=[0-9]*/STR=40/' -e 's/^PUNCH=[0-9]*/PUNCH=8/' linux/read.VXR >$side/write.VXR
done
run_both write --id 4 -- --id 4 --rate 115200 write write.VXR
# Failures too: a servo that never answers, and one whose memory fails the guard test.
run_both silent --id 1 --fault silent -- --id 1 --rate 115200 --timeout 200 version
run_both guard --id 1 --fault bad-guards -- --id 1 --rate 115200 write write.VXR

# A bus backup made on Linux (its ports are COM names, which both systems map alike) is checked
# and restored on Windows: the manifest and the parameter files read there as on Linux.
start_sim "$work/run/servo-linux" backup.log --id 3
(cd linux && VARNELLO_PORTS="$com=$work/run/servo-linux" \
  "$linux_cli" backup bus --port $com --timeout 30) >backup.out 2>backup.err ||
  fail "backup: exit $? ($(cat backup.err))"
stop_sim
rm -rf windows/bus && cp -r linux/bus windows/bus
port_args=()
run_both check --id 3 -- restore --check bus
run_both restore --id 3 -- restore bus --json
run_both restore-missing --id 4 -- restore bus
port_args=(--port $com)

# The port by its device path, as Windows names it.
start_sim "$link" device-path.log --id 3
wine "$windows_cli" --port "\\\\.\\$com" --id 3 --rate 115200 version >device-path.out 2>device-path.err
status=$?
stop_sim
[ "$status" -eq 0 ] && grep -q '^VERSION=' <(tr -d '\r' <device-path.out) ||
  fail "--port \\\\.\\$com: exit $status ($(cat device-path.err))"

# A rate the port refuses (Wine on a pseudo-terminal takes 115200 only): exit 1, and the
# core's text for it.
start_sim "$link" refused-rate.log --id 3
wine "$windows_cli" --port $com --id 3 --rate 625000 version >/dev/null 2>refused-rate.err
status=$?
stop_sim
[ "$status" -eq 1 ] && grep -q 'refused the bit rate 625000' refused-rate.err ||
  fail "a refused rate: exit $status ($(cat refused-rate.err))"

# A scan and a backup on that port: each refused rate is named for itself and the others are
# scanned, so the servo at 115200 is listed and saved; exit 1, since the refused rates were not
# scanned.
start_sim "$link" refused-scan.log --id 3
wine "$windows_cli" --port $com --timeout 30 scan >refused-scan.out 2>refused-scan.err
status=$?
rm -rf windows/refused-backup
(cd windows && wine "$windows_cli" --port $com --timeout 30 backup refused-backup) \
  >refused-backup.out 2>refused-backup.err
backup_status=$?
stop_sim
[ "$status" -eq 1 ] && grep -q '^PORT=COM42 .*ID=3 RATE=115200' <(tr -d '\r' <refused-scan.out) &&
  grep -q '^note: .*refused the bit rate 625000' <(tr -d '\r' <refused-scan.out) &&
  grep -q '^note: .*refused the bit rate 1250000' <(tr -d '\r' <refused-scan.out) ||
  fail "a scan at refused rates: exit $status ($(cat refused-scan.out refused-scan.err))"
# Standard error is a file here, no console: not a byte of the progress line goes into it.
! grep -q ' of [0-9]*)' refused-scan.err refused-backup.err ||
  fail "progress on standard error without a console:$(printf '\n'; cat refused-scan.err refused-backup.err)"
[ "$backup_status" -eq 1 ] && grep -q '^PORT=COM42 ID=3 RATE=115200' <(tr -d '\r' <refused-backup.out) &&
  grep -q 'refused the bit rate 625000 bit/s' refused-backup.err &&
  grep -q 'refused the bit rate 1250000 bit/s' refused-backup.err &&
  ! grep -q 'refused the bit rate 115200' refused-backup.err &&
  [ -f windows/refused-backup/bus.json ] ||
  fail "a backup at refused rates: exit $backup_status ($(cat refused-backup.out refused-backup.err))"

# A port another program holds: exit 3, and the core's text for it.
start_sim "$link" held.log --id 3
wine "$windows_cli" --port $com --id 3 --rate 115200 watch --interval 20 >held-watch.out 2>&1 &
holder=$!
for _ in $(seq 100); do
  [ -s held-watch.out ] && break
  sleep 0.05
done
wine "$windows_cli" --port $com --id 3 --rate 115200 version >/dev/null 2>held.err
status=$?
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=
stop_sim
[ "$status" -eq 3 ] && grep -q 'in use by another program' held.err ||
  fail "a held port: exit $status ($(cat held.err))"

# A port that does not exist: exit 3.
wine "$windows_cli" --port COM250 --id 1 version >/dev/null 2>missing.err
status=$?
[ "$status" -eq 3 ] || fail "a missing port: exit $status, not 3 ($(cat missing.err))"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); the files are in $work/run"
  exit 1
fi
echo "varnello-cli.exe under Wine sends what the Linux build sends"
