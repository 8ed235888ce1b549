#!/usr/bin/env bash
# The real program with an option it does not know: one line naming the option, then the usage
# line, on standard error; nothing on standard output; exit status 2; no window. A bad value of an
# option that shapes the simulated line: that one line alone, status 2, no window.
#   unknown_option_test.sh --qt PROGRAM          the Qt program: also the command lines it must
#                                                take (the window comes up and keeps running)
#   unknown_option_test.sh --win32 PROGRAM RUNNER...
# RUNNER (tests/windows/wine.sh PREFIX) runs the Windows program, which is checked for the
# refusals only: a window it started under Wine would outlive a timeout's kill.
set -u
kind=$1
shift
program=$1
shift
runner=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Runs the program to its end with these arguments: its exit status in $rc, standard error (CR
# LF made LF) in $work/err.txt.
run_to_end() {
  QT_QPA_PLATFORM=offscreen timeout 60 "${runner[@]}" "$program" "$@" \
    >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  tr -d '\r' <"$work/err" >"$work/err.txt"
}

failed() {
  echo "FAIL ($1): exit $rc, stdout $(wc -c <"$work/out") bytes, stderr: $(cat "$work/err.txt")"
  status=1
}

refused() {
  local name=$1 option=$2; shift 2
  local rc
  run_to_end "$@"
  local first usage lines
  first=$(sed -n 1p "$work/err.txt")
  usage=$(sed -n 2p "$work/err.txt")
  lines=$(grep -c . "$work/err.txt")
  if [ "$rc" -ne 2 ] || [ "$lines" -ne 2 ] || [ -s "$work/out" ] ||
     [ "$first" != "varnello: unknown option \"$option\"" ] ||
     [[ "$usage" != "Usage: varnello [-V] [--lang ja|en] [--simulate]"* ]]; then
    failed "$name"
  else
    echo "ok ($name): $first / $usage"
  fi
}

bad_value() {
  local name=$1 line=$2; shift 2
  local rc
  run_to_end "$@"
  if [ "$rc" -ne 2 ] || [ -s "$work/out" ] || [ "$(cat "$work/err.txt")" != "$line" ]; then
    failed "$name"
  else
    echo "ok ($name): $line"
  fi
}

started() {
  local name=$1; shift
  local rc
  # The settings file of the run's own, so the user's stays untouched.
  XDG_CONFIG_HOME=$work QT_QPA_PLATFORM=offscreen timeout 3 "${runner[@]}" "$program" "$@" \
    >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  if [ "$rc" -ne 124 ]; then
    echo "FAIL ($name): ended with $rc instead of running: $(cat "$work/err")"
    status=1
  else
    echo "ok ($name): the window came up"
  fi
}

refused "two dashes" --bogus --bogus
refused "after -V and the simulator" --frobnicate -V --simulate --frobnicate
refused "after a language" -x --lang en -x
refused "with a value" --port=COM3 --port=COM3
refused "-V with more letters" -Vx -Vx
refused "a word, then an option" --nope extra --nope
refused "after the simulated line's options" --frob --simulate-servo 2 --simulate-wire-time --frob
bad_value "a servo's ID" 'varnello: --simulate-servo'"'"'s ID takes a whole number from 0 to 31, not "32"' \
  --simulate-servo 32
bad_value "an adapter fault" 'varnello: --simulate-adapter-fault takes no-echo, echo-only or garbled-at:RATE, not "loose"' \
  --lang en --simulate-adapter-fault=loose
bad_value "no value" 'varnello: --simulate-latency-timer needs a value (see --help)' \
  --simulate --simulate-latency-timer

if [ "$kind" = --qt ]; then
  # Qt's own options and their values are no mistake; what follows them is still looked at.
  refused "after an option of Qt's" --bogus -platform offscreen --bogus
  started "no arguments"
  started "-V first, then the simulator" -V --simulate
  started "-v after the language" --lang en -v
  started "a word that is no option" extra
  started "options Qt takes" -platform offscreen --style=Fusion -reverse --simulate
  started "two servos and the adapter" --simulate-servo 1 --simulate-servo=2:625000:slave \
    --simulate-wire-time --simulate-latency-timer 16 --simulate-answer-delay 0.5 \
    --simulate-adapter-fault garbled-at:1250000 -V
else
  # Without Qt there is no -platform.
  refused "an option of Qt's" -platform -platform offscreen
fi
exit $status
