#!/usr/bin/env bash
# Starts the real program where no display can be used: it must say so in exactly one line on
# standard error, with the xvfb-run advice, and exit with status 2 (never Qt's abort).
#   no_display_test.sh PROGRAM
set -u
program=$1
status=0
check() {
  local name=$1; shift
  local err rc lines
  err=$(env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" "$program" 2>&1 >/dev/null)
  rc=$?
  lines=$(printf '%s\n' "$err" | grep -c .)
  if [ "$rc" -ne 2 ] || [ "$lines" -ne 1 ] || ! grep -q 'xvfb-run -a ' <<<"$err"; then
    echo "FAIL ($name): exit $rc, $lines line(s): $err"
    status=1
  else
    echo "ok ($name): $err"
  fi
}
check "DISPLAY unset" env -u DISPLAY
check "local display without server" env DISPLAY=:87
check "display that refuses the connection" env DISPLAY=localhost:87
exit $status
