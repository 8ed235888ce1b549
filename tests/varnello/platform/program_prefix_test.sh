#!/usr/bin/env bash
# Each program names itself at the start of the core's warnings, also when started under another
# name (here through a symbolic link called "renamed"): a bad VARNELLO_PORTS entry is reported
# under the program's own name, not the library's or the link's. varnello-sim reads no
# VARNELLO_PORTS, so it has no row.
#   program_prefix_test.sh VARNELLO VARNELLO_CLI
set -u
window=$(realpath "$1") cli=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# Runs the program through the link until it has complained (20 s at most: the window stays up,
# so it is ended then) and prints the complaint.
complaint_of() {
  local program=$1; shift
  ln -sfn "$program" "$work/renamed"
  env -i PATH=/usr/bin:/bin HOME="$work" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
    VARNELLO_PORTS=garbage "$work/renamed" "$@" >/dev/null 2>"$work/err" &
  local pid=$!
  for _ in $(seq 200); do
    grep -q 'VARNELLO_PORTS: ' "$work/err" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  grep -m1 'VARNELLO_PORTS: ' "$work/err"
}

declare -A path=([varnello]=$window [varnello-cli]=$cli)
complaint=': VARNELLO_PORTS: ignoring "garbage": no "=" in it'
# program     its prefix     its arguments
while read -r program prefix args; do
  # shellcheck disable=SC2086
  line=$(complaint_of "${path[$program]}" $args)
  if [ "$line" = "$prefix$complaint" ]; then
    echo "ok ($prefix): $line"
  else
    echo "FAIL ($prefix): wanted '$prefix$complaint', got: '$line'"
    status=1
  fi
done <<'TABLE'
varnello      varnello       --lang en
varnello-cli  varnello-cli   ports
TABLE
exit $status
