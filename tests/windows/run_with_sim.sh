#!/bin/bash
# Runs a Windows program under Wine beside a running varnello-sim, on a COM port that Wine maps to
# the simulator's pseudo-terminal.
#
#   run_with_sim.sh [--sim PATH] [--prefix DIR] [--sim-arg ARG]... -- PROGRAM.exe [ARGS...]
#
#   --sim PATH      the Linux varnello-sim (default: $VARNELLO_SIM, else build/sim/varnello-sim
#                   of this tree)
#   --prefix DIR    the Wine prefix, made on first use and reused (default: $VARNELLO_WINEPREFIX,
#                   else build-windows/wineprefix of this tree); the first run takes ~10 s
#   --sim-arg ARG   one more argument for the simulator (repeat it for each: --sim-arg --id
#                   --sim-arg 12)
#
# The program finds in its environment:
#   VARNELLO_TEST_COM   the port's name, "COM<n>" (free numbers from 20 up, so that runs can share
#                       a prefix)
#   VARNELLO_SIM_ARGS   the --sim-arg arguments, joined by blanks
#   VARNELLO_SIM_LOG    the simulator's frame log (a Linux path). Set it before calling to choose
#                       the file and keep it afterwards; otherwise it is a temporary file.
# The script stops the simulator (unless it ended by itself, as --hang-up-after makes it) and
# exits with the program's status, or 125 when the simulator or Wine cannot be started.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
sim=${VARNELLO_SIM:-$root/build/sim/varnello-sim}
prefix=${VARNELLO_WINEPREFIX:-$root/build-windows/wineprefix}
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=${WINESERVER:-/usr/lib/wine/wineserver64}
sim_args=()

usage() {
    sed -n '4,5p' "$0" >&2
    exit 125
}

while [ $# -gt 0 ]; do
    case "$1" in
    --sim) [ $# -ge 2 ] || usage; sim=$2; shift 2 ;;
    --prefix) [ $# -ge 2 ] || usage; prefix=$2; shift 2 ;;
    --sim-arg) [ $# -ge 2 ] || usage; sim_args+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) usage ;;
    esac
done
[ $# -ge 1 ] || usage
[ -x "$sim" ] || { echo "run_with_sim: no simulator at $sim (build varnello-sim, or give --sim)" >&2; exit 125; }
[ -x "$wine" ] || { echo "run_with_sim: no Wine at $wine" >&2; exit 125; }

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
# One run makes the prefix; runs started meanwhile wait for it.
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        "$wine" wineboot --init >"$prefix.init.log" 2>&1
        "$wineserver" -w
    fi
) 9>"$prefix.lock"
[ -f "$prefix/system.reg" ] || { echo "run_with_sim: Wine could not make $prefix (see $prefix.init.log)" >&2; exit 125; }

work=$(mktemp -d /tmp/varnello-winsim-XXXXXX)
sim_pid=
com_link=
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    [ -n "$com_link" ] && rm -f "$com_link"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log=${VARNELLO_SIM_LOG:-$work/sim.log}
"$sim" --link "$work/tty" --log "$log" "${sim_args[@]}" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 100); do
    grep -q '^varnello-sim: ready:' "$work/sim.out" 2>/dev/null && break
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
done
if ! grep -q '^varnello-sim: ready:' "$work/sim.out" 2>/dev/null; then
    echo "run_with_sim: the simulator did not start:" >&2
    cat "$work/sim.err" >&2
    exit 125
fi
pty=$(readlink "$work/tty")

# A COM number of its own: ln without -f fails on a number another run holds. Links left by a
# run that was killed point to a terminal that has gone, and are cleared first.
mkdir -p "$prefix/dosdevices"
for link in "$prefix"/dosdevices/com*; do
    [ -L "$link" ] && [ ! -e "$link" ] && rm -f "$link"
done
for n in $(seq 20 250); do
    if ln -s "$pty" "$prefix/dosdevices/com$n" 2>/dev/null; then
        com_link=$prefix/dosdevices/com$n
        export VARNELLO_TEST_COM=COM$n
        break
    fi
done
[ -n "$com_link" ] || { echo "run_with_sim: no free COM number in $prefix" >&2; exit 125; }

export VARNELLO_SIM_ARGS="${sim_args[*]}" VARNELLO_SIM_LOG=$log
# The server reports a hung-up terminal with a dump of its objects on its standard error; a
# server started here keeps that out of the program's output.
"$wineserver" -p5 2>>"$prefix/wineserver.log" </dev/null >/dev/null
"$wine" "$@"
status=$?
exit $status
