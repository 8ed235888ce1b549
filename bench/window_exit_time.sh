#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times EXIT in the Linux window: starts it on the current X display (run it under
# `xvfb-run -a -s "-screen 0 1024x768x24"`) with port COM<PORTNO> remembered, waits until the
# port is applied, clicks EXIT and prints the time from the button's release to the process's end,
# beside what xdotool's own release takes.
#   window_exit_time.sh PROGRAM PORTNO [ARGS...]     e.g. build/window/app/varnello 999 --simulate
# BEFORE='shell commands' runs just before the click ($id is the window), to set a case up.
set -u
[ $# -ge 2 ] || { sed -n '7p' "$0" >&2; exit 2; }
program=$1 portno=$2
shift 2
for tool in xdotool; do
  command -v "$tool" >/dev/null || { echo "window_exit_time: $tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/varnello"
printf '[Zepmor]\r\nCommPort=1\r\nCommPortNo=%s\r\n' "$portno" >"$work/Varnello.ini"
"$work/varnello" "$@" 2>"$work/err" &
pid=$!
id=
title=
deadline=$((SECONDS + 20))
# The caption holds the port's outcome once start-up has applied the port.
while [ $SECONDS -lt $deadline ]; do
  id=$(xdotool search --name 'Varnello for QLX3.0' 2>/dev/null | head -1)
  [ -n "$id" ] && title=$(xdotool getwindowname "$id" 2>/dev/null)
  case "$title" in *'[COM'*' OK]' | *'[COM'*' NG]' | *'[COM OFF]') break ;; esac
  sleep 0.05
done
[ -n "$title" ] || { echo "window_exit_time: no window appeared" >&2; kill "$pid"; exit 1; }
[ -n "${BEFORE:-}" ] && eval "$BEFORE"
xdotool mousemove 1000 700
start=$(date +%s%N)
xdotool mouseup 1
bare=$((($(date +%s%N) - start) / 1000000))
xdotool mousemove --window "$id" 470 294 mousedown 1 # EXIT acts on the release
start=$(date +%s%N)
xdotool mouseup 1
wait "$pid"
status=$?
echo "$title: EXIT's release to the end $((($(date +%s%N) - start) / 1000000)) ms" \
  "(xdotool's own release ~${bare} ms; exit status $status)"
