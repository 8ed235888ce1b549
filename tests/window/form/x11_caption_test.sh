#!/usr/bin/env bash
# Starts the real program on a virtual X display and reads the caption the window system shows:
# it must be exactly the status text, with no application name appended, with and without "-V".
#   x11_caption_test.sh PROGRAM
# The program runs from a copy in a temporary folder, so that the settings file it keeps beside
# itself is a fresh one there; one port is named so that the list is never empty, and a fresh
# installation then starts with "OFF" applied.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$1" "$work/varnello"
program=$work/varnello
export VARNELLO_PORTS="COM99=/nonexistent/ttyQLX"
expected='Varnello for QLX3.0 V1.5 [COM OFF]'
for tool in xvfb-run xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

check() {
  xvfb-run -a -s "-screen 0 800x600x24" bash -c '
    "$0" "$@" & pid=$!
    for _ in $(seq 100); do
      id=$(xwininfo -root -tree 2>/dev/null | awk "/498x313/ {print \$1; exit}")
      [ -n "$id" ] && break
      sleep 0.1
    done
    [ -n "$id" ] && xprop -id "$id" WM_NAME _NET_WM_NAME
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
    exit 0' "$program" "$@" 2>/dev/null
}

status=0
for args in "" "-V"; do
  # shellcheck disable=SC2086
  shown=$(check $args)
  for property in WM_NAME _NET_WM_NAME; do
    line=$(grep "^$property(" <<<"$shown")
    if [ "${line#*= }" != "\"$expected\"" ]; then
      echo "FAIL (args '$args'): $property is ${line:-missing}, expected \"$expected\""
      status=1
    fi
  done
done
if [ ! -f "$work/Varnello.ini" ]; then
  echo "FAIL: no settings file was created beside the program"
  status=1
fi
[ $status -eq 0 ] && echo "caption is the status text, with and without -V"
exit $status
