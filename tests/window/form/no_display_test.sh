#!/usr/bin/env bash
# Starts the real program where no display can be used: it must say so in exactly one line on
# standard error, with the xvfb-run advice naming the program as it can be started again, and exit
# with status 2 (never Qt's abort).
#   no_display_test.sh PROGRAM
set -u
program=$1
status=0
# check NAME ADVISED ENV-COMMAND...: ADVISED is how the advice must name the program; the program
# is started as $typed from the folder $from.
typed=$program
from=$PWD
check() {
  local name=$1 advised=$2; shift 2
  local err rc lines
  err=$(cd "$from" && env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" "$typed" 2>&1 >/dev/null)
  rc=$?
  lines=$(printf '%s\n' "$err" | grep -c .)
  if [ "$rc" -ne 2 ] || [ "$lines" -ne 1 ] || [[ "$err" != *"xvfb-run -a $advised" ]]; then
    echo "FAIL ($name): exit $rc, $lines line(s): $err"
    status=1
  else
    echo "ok ($name): $err"
  fi
}
absolute=$(cd "$(dirname "$program")" && pwd -P)/$(basename "$program")
check "DISPLAY unset" "$absolute" env -u DISPLAY
check "local display without server" "$absolute" env DISPLAY=:87
check "display that refuses the connection" "$absolute" env DISPLAY=localhost:87
# Found on PATH: named as typed, not joined to the folder the user is in.
typed=$(basename "$program")
from=/tmp
check "started from PATH" "$typed" env -u DISPLAY PATH="$(dirname "$absolute"):$PATH"
# A relative path: made absolute.
from=$(dirname "$absolute")
typed=./$(basename "$program")
check "started by a relative path" "$absolute" env -u DISPLAY
exit $status
