#!/usr/bin/env bash
# bash completion for varnello-cli: what a Tab offers after a few command lines, and every
# command and option that `varnello-cli --help` lists is offered.
#   bash_completion_test.sh COMPLETION_SCRIPT VARNELLO_CLI
set -u
script=$1 cli=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
# shellcheck source=/dev/null
source "$script"
status=0
# Completes the words of a command line whose last word is being typed.
offers() {
  COMP_WORDS=("$cli" "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMPREPLY=()
  _varnello_cli
  printf '%s\n' "${COMPREPLY[@]}"
}
expect() {
  local want=$1; shift
  if ! offers "$@" | grep -qx -- "$want"; then
    echo "FAIL: '$*' does not offer $want: $(offers "$@" | tr '\n' ' ')"; status=1
  fi
}
expect_none() {
  local unwanted=$1; shift
  if offers "$@" | grep -qx -- "$unwanted"; then echo "FAIL: '$*' offers $unwanted"; status=1; fi
}
expect read ""
expect set-rate "set-"
expect --simulate "--si"
expect --output "read" "--ou"
expect 625000 "--rate" ""
expect 1250000 "set-rate" "12"
expect 31 "--id" "3"
expect_none read "read" ""          # one command a line
expect_none --rate "--timeout" ""   # a value, not an option
expect echo-only "--sim-adapter-fault" "e"
expect garbled-at:625000 "--sim-adapter-fault" "garbled-at:6"
expect_none --rate "--sim-servo" ""  # a servo's description, not an option

# --port: the COM names and device paths that `ports` lists, not the files of the folder.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/COMPOSE.txt" "$work/ttyNotAPort"
cd "$work" || exit 1
export VARNELLO_PORTS="COM77=/dev/null;COM78=$work/ttyNotAPort"
expect COM77 "--port" ""
expect /dev/null "--port" ""
expect COM77 "--port" "COM7"
expect COM78 "read" "--port" "COM"
expect "$work/ttyNotAPort" "--port" "$work/tty"
expect_none COMPOSE.txt "--port" "CO"
expect_none ttyNotAPort "--port" "tty"
# A path the list lacks still completes as a file name.
unset VARNELLO_PORTS
expect "$work/COMPOSE.txt" "--port" "$work/COMP"
# A program that hangs, or is not there, leaves the Tab quick and empty.
printf '#!/bin/sh\nexec sleep 30\n' >"$work/hangs"
chmod +x "$work/hangs"
for program in "$work/hangs" "$work/missing"; do
  start=$SECONDS
  COMP_WORDS=("$program" "--port" "COM") COMP_CWORD=2 COMPREPLY=()
  _varnello_cli
  [ $((SECONDS - start)) -le 5 ] || { echo "FAIL: --port waits $((SECONDS - start)) s on $program"; status=1; }
  [ ${#COMPREPLY[@]} -eq 0 ] || { echo "FAIL: $program offers ${COMPREPLY[*]}"; status=1; }
done
cd - >/dev/null || exit 1

help=$("$cli" --help)
commands=$(awk '/^(Commands|Subcommands):/{on=1; next} /^$/{on=0} on && /^  [a-z]/{print $1}' <<<"$help")
[ -n "$commands" ] || { echo "FAIL: no commands found in --help"; status=1; }
for command in $commands; do expect "$command" ""; done
for option in $(grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' <<<"$help" | tr -d ' ,' | sort -u); do
  expect "$option" "$option"
done
[ "$status" -eq 0 ] && echo "ok: $(wc -w <<<"$commands") commands and every option of --help"
exit $status
