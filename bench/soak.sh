#!/usr/bin/env bash
# Soak: one front end polls a varnello-sim servo for a long time, and its resident memory, open
# descriptors and threads are read from /proc at the start and at the end.
#
#   bench/soak.sh window|cli [--seconds S] [--warm-up S] [--every S] [--interval MS] [--build DIR]
#
#   window   the window in free mode (bench's soak_window: the real window, offscreen)
#   cli      varnello-cli watch, a sample every --interval ms (10 by default)
#
# --seconds is the measured time (3600 by default), after --warm-up seconds (60) in which the
# process settles: the first allocations of the poll, and in the window the two pooled threads
# Qt starts while it starts up, which end (with a descriptor each) once idle for 30 s. A line every --every
# seconds (300) shows the trend. Goal: the resident memory grows by less than 1 MB, the
# descriptors and threads stay the same. Exit 0 when the goal is met, 1 when it is missed or the
# run failed, 2 for bad arguments.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
subject=${1:-}
shift || true
seconds=3600 warm=60 every=300 interval=10 build="$here/../build"
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2 ;;
    --warm-up) warm=$2 ;;
    --every) every=$2 ;;
    --interval) interval=$2 ;;
    --build) build=$2 ;;
    *) subject= ; break ;;
  esac
  shift 2 || { subject=; break; }
done
whole='^[0-9]+$'
if [[ ! "$subject" =~ ^(window|cli)$ || ! "$seconds" =~ $whole || ! "$warm" =~ $whole ||
      ! "$every" =~ $whole || ! "$interval" =~ $whole || "$seconds" -eq 0 || "$every" -eq 0 ]]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
sim=$build/sim/varnello-sim
cli=$build/cli/varnello-cli
window=$build/bench/soak_window
for program in "$sim" "$([ "$subject" = cli ] && echo "$cli" || echo "$window")"; do
  [ -x "$program" ] || { echo "soak: $program is not built" >&2; exit 2; }
done

dir=$(mktemp -d /tmp/varnello-soak-XXXXXX)
sim_pid= subject_pid=
cleanup() {
  for pid in $subject_pid $sim_pid; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

# Waits up to 10 s for a line matching $2 in file $1.
wait_for_line() {
  for _ in $(seq 100); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "soak: no \"$2\" from $(basename "$1" .out):" >&2
  cat "$1" "${1%.out}.err" >&2 2>/dev/null || true
  return 1
}

# One sample of the subject: resident kB, descriptors, threads.
sample() {
  local rss threads fds
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$subject_pid/status")
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$subject_pid/status")
  fds=$(find "/proc/$subject_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
  echo "$rss $fds $threads"
}

show() { # label, elapsed seconds, sample
  read -r rss fds threads <<<"$3"
  printf '  %-6s %6ss  RSS %7s kB  descriptors %3s  threads %3s\n' "$1" "$2" "$rss" "$fds" "$threads"
}

"$sim" --link "$dir/ttyQLX0" --id 1 --log "$dir/sim.log" >"$dir/sim.out" 2>"$dir/sim.err" &
sim_pid=$!
wait_for_line "$dir/sim.out" 'varnello-sim: ready'

if [ "$subject" = window ]; then
  nice_name="the window in free mode (100 ms poll)"
  "$window" --link "$dir/ttyQLX0" --id 1 >"$dir/subject.out" 2>"$dir/subject.err" &
  subject_pid=$!
  wait_for_line "$dir/subject.out" 'soak_window: polling'
else
  nice_name="varnello-cli watch every $interval ms"
  VARNELLO_PORTS="COM77=$dir/ttyQLX0" "$cli" watch --port COM77 --id 1 --interval "$interval" \
    >"$dir/subject.out" 2>"$dir/subject.err" &
  subject_pid=$!
  wait_for_line "$dir/subject.out" '^[0-9]*,'
fi

echo "soak: $nice_name against varnello-sim, $seconds s after $warm s of warm-up (pid $subject_pid)"
sleep "$warm"
start=$(sample)
show start 0 "$start"
began=$(date +%s)
elapsed=0
while [ "$elapsed" -lt "$seconds" ]; do
  step=$(( seconds - elapsed < every ? seconds - elapsed : every ))
  sleep "$step"
  kill -0 "$subject_pid" 2>/dev/null || { echo "soak: the subject ended early" >&2; cat "$dir/subject.err" >&2; exit 1; }
  elapsed=$(( $(date +%s) - began ))
  [ "$elapsed" -lt "$seconds" ] && show "" "$elapsed" "$(sample)"
done
end=$(sample)
show end "$elapsed" "$end"

kill -TERM "$subject_pid"
wait "$subject_pid" && subject_status=0 || subject_status=$?
subject_pid=
frames=$(grep -c ' pc ' "$dir/sim.log" || true)
answers=$(grep -c ' dev ' "$dir/sim.log" || true)
if [ "$subject" = window ]; then
  cat "$dir/subject.out" | tail -n 1 | sed 's/^/  /'
  # 143 would be SIGTERM's default action: soak_window quits by itself when told to.
  [ "$subject_status" -eq 0 ] || { echo "soak: soak_window ended with $subject_status" >&2; exit 1; }
else
  samples=$(grep -c '^[0-9]*,' "$dir/subject.out" || true)
  missed=$(grep -c 'no answer' "$dir/subject.err" || true)
  echo "  varnello-cli printed $samples samples, $missed without an answer"
fi
echo "  the servo took $frames frames and answered $answers"

read -r rss0 fds0 threads0 <<<"$start"
read -r rss1 fds1 threads1 <<<"$end"
growth=$(( rss1 - rss0 ))
printf '  growth: RSS %+d kB, descriptors %+d, threads %+d\n' "$growth" $(( fds1 - fds0 )) $(( threads1 - threads0 ))
if [ "$growth" -lt 1024 ] && [ "$fds1" -eq "$fds0" ] && [ "$threads1" -eq "$threads0" ] &&
   [ "$answers" -gt 0 ]; then
  echo "  goal (RSS grows < 1 MB, descriptors and threads constant): met"
else
  echo "  goal (RSS grows < 1 MB, descriptors and threads constant): MISSED"
  exit 1
fi
