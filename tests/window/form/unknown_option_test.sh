#!/usr/bin/env bash
# The real program with an option it does not know: one line naming the option, then the usage
# line, on standard error; nothing on standard output; exit status 2; no window.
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

refused() {
  local name=$1 option=$2; shift 2
  local rc
  QT_QPA_PLATFORM=offscreen timeout 60 "${runner[@]}" "$program" "$@" \
    >"$work/out" 2>"$work/err" </dev/null
  rc=$?
  tr -d '\r' <"$work/err" >"$work/err.txt"
  local first usage lines
  first=$(sed -n 1p "$work/err.txt")
  usage=$(sed -n 2p "$work/err.txt")
  lines=$(grep -c . "$work/err.txt")
  if [ "$rc" -ne 2 ] || [ "$lines" -ne 2 ] || [ -s "$work/out" ] ||
     [ "$first" != "varnello: unknown option \"$option\"" ] ||
     [[ "$usage" != "Usage: varnello [-V] [--lang ja|en] [--simulate]"* ]]; then
    echo "FAIL ($name): exit $rc, stdout $(wc -c <"$work/out") bytes, stderr: $(cat "$work/err.txt")"
    status=1
  else
    echo "ok ($name): $first / $usage"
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

if [ "$kind" = --qt ]; then
  # Qt's own options and their values are no mistake; what follows them is still looked at.
  refused "after an option of Qt's" --bogus -platform offscreen --bogus
  started "no arguments"
  started "-V first, then the simulator" -V --simulate
  started "-v after the language" --lang en -v
  started "a word that is no option" extra
  started "options Qt takes" -platform offscreen --style=Fusion -reverse --simulate
else
  # Without Qt there is no -platform.
  refused "an option of Qt's" -platform -platform offscreen
fi
exit $status
