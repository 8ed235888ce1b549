#!/usr/bin/env bash
# The real program with a language it does not know: one line naming it, exit status 2, and no
# window. A bad VARNELLO_LANG is only a warning, so that is not run here (the window would start).
#   language_option_test.sh PROGRAM
set -u
program=$1
status=0
check() {
  local name=$1 expected=$2; shift 2
  local err rc
  err=$(QT_QPA_PLATFORM=offscreen timeout 20 "$program" "$@" 2>&1 >/dev/null)
  rc=$?
  if [ "$rc" -ne 2 ] || [ "$(printf '%s\n' "$err" | grep -c .)" -ne 1 ] ||
     ! grep -qF -- "$expected" <<<"$err"; then
    echo "FAIL ($name): exit $rc: $err"
    status=1
  else
    echo "ok ($name): $err"
  fi
}
check "unknown language" 'unknown language "fr" in --lang' --lang fr
check "unknown language after -V" 'unknown language "de"' -V --lang=de
check "no language" '--lang needs a language' --lang
exit $status
