#!/usr/bin/env bash
# bash completion for varnello-cli: what a Tab offers after a few command lines, and every
# command and option that `varnello-cli --help` lists is offered.
#   bash_completion_test.sh COMPLETION_SCRIPT VARNELLO_CLI
set -u
script=$1 cli=$2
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

help=$("$cli" --help)
commands=$(awk '/^(Commands|Subcommands):/{on=1; next} /^$/{on=0} on && /^  [a-z]/{print $1}' <<<"$help")
[ -n "$commands" ] || { echo "FAIL: no commands found in --help"; status=1; }
for command in $commands; do expect "$command" ""; done
for option in $(grep -oE -- '(^|[ ,])--?[a-zA-Z][a-zA-Z-]*' <<<"$help" | tr -d ' ,' | sort -u); do
  expect "$option" "$option"
done
[ "$status" -eq 0 ] && echo "ok: $(wc -w <<<"$commands") commands and every option of --help"
exit $status
