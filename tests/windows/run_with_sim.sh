#!/bin/bash
# Runs a Windows program under Wine beside a running varnello-sim, on a COM port that Wine maps to
# the simulator's pseudo-terminal.
#
#   run_with_sim.sh [--sim PATH] [--prefix DIR] [--sim-arg ARG]... [--idle-port] -- PROGRAM.exe
#                   [ARGS...]
#
#   --sim PATH      the Linux varnello-sim (default: $VARNELLO_SIM, else build/sim/varnello-sim
#                   of this tree)
#   --prefix DIR    the Wine prefix, made on first use and reused (default: $VARNELLO_WINEPREFIX,
#                   else build-windows/wine-prefix of this tree, the Windows build's own); the
#                   first run takes ~10 s. The program runs through wine.sh beside this script.
#   --sim-arg ARG   one more argument for the simulator (repeat it for each: --sim-arg --id
#                   --sim-arg 12)
#   --idle-port     also a second port on a pseudo-terminal that nobody reads or writes (its
#                   output fills up, so writes to it block), named in VARNELLO_TEST_IDLE_COM
#
# The program finds in its environment:
#   VARNELLO_TEST_COM   the port's name, "COM<n>" (free numbers from 20 up, so that runs can share
#                       a prefix)
#   VARNELLO_SIM_ARGS   the --sim-arg arguments, joined by blanks
#   VARNELLO_SIM_LOG    the simulator's frame log (a Linux path). Set it before calling to choose
#                       the file and keep it afterwards; otherwise it is a temporary file.
# The script stops the simulator (unless it ended by itself, as --hang-up-after makes it) and
# exits with the program's status; 77 (a skip to CTest) when there is no simulator, 125 when it or
# the Wine prefix cannot be started.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
sim=${VARNELLO_SIM:-$root/build/sim/varnello-sim}
prefix=${VARNELLO_WINEPREFIX:-$root/build-windows/wine-prefix}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sim_args=()
idle_port=

usage() {
    sed -n '5,6p' "$0" >&2
    exit 125
}

while [ $# -gt 0 ]; do
    case "$1" in
    --sim) [ $# -ge 2 ] || usage; sim=$2; shift 2 ;;
    --prefix) [ $# -ge 2 ] || usage; prefix=$2; shift 2 ;;
    --sim-arg) [ $# -ge 2 ] || usage; sim_args+=("$2"); shift 2 ;;
    --idle-port) idle_port=1; shift ;;
    --) shift; break ;;
    *) usage ;;
    esac
done
[ $# -ge 1 ] || usage
if [ ! -x "$sim" ]; then
    echo "run_with_sim: no simulator at $sim (scripts/build.sh builds it; or give --sim)" >&2
    exit 77
fi
# A program of no account first: wine.sh makes the prefix (so that the port's link goes into a
# finished one) and starts Wine's background programs on no output.
case "$prefix" in /*) ;; *) prefix=$PWD/$prefix ;; esac # Wine takes only an absolute one
"$here/wine.sh" "$prefix" cmd /c exit </dev/null >/dev/null 2>&1
[ -d "$prefix/dosdevices" ] || { echo "run_with_sim: Wine could not make $prefix" >&2; exit 125; }

work=$(mktemp -d /tmp/varnello-winsim-XXXXXX)
sim_pid=
idle_pid=
com_links=()
cleanup() {
    for pid in $sim_pid $idle_pid; do
        if kill -0 "$pid" 2>/dev/null; then
            kill -TERM "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
    [ ${#com_links[@]} -eq 0 ] || rm -f "${com_links[@]}"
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

# A COM number of its own for `pty`, named in the variable `name`: ln without -f fails on a
# number another run holds. Links left by a run that was killed point to a terminal that has
# gone, and are cleared first.
for link in "$prefix"/dosdevices/com*; do
    [ -L "$link" ] && [ ! -e "$link" ] && rm -f "$link"
done
map_port() { # map_port PTY NAME
    local n
    for n in $(seq 20 250); do
        if ln -s "$1" "$prefix/dosdevices/com$n" 2>/dev/null; then
            com_links+=("$prefix/dosdevices/com$n")
            export "$2=COM$n"
            return 0
        fi
    done
    echo "run_with_sim: no free COM number in $prefix" >&2
    exit 125
}
map_port "$pty" VARNELLO_TEST_COM

if [ -n "$idle_port" ]; then
    # Holds the master open without reading it until the script ends it (at most 10 minutes).
    python3 -c 'import os, signal
master, slave = os.openpty()
print(os.ttyname(slave), flush=True)
signal.alarm(600)
signal.pause()' >"$work/idle.out" &
    idle_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/idle.out" ] && break
        sleep 0.05
    done
    [ -s "$work/idle.out" ] || { echo "run_with_sim: no idle pseudo-terminal" >&2; exit 125; }
    map_port "$(head -1 "$work/idle.out")" VARNELLO_TEST_IDLE_COM
fi

export VARNELLO_SIM_ARGS="${sim_args[*]}" VARNELLO_SIM_LOG=$log
"$here/wine.sh" "$prefix" "$@"
