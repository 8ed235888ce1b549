#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and starts Varnello. Arguments go to the program ("-V").
#
# Unless VARNELLO_SIM=0, a simulated QLX 3.0 servo (varnello-sim: ID 1 at 115200 bit/s) serves a
# pseudo-terminal for as long as the program runs, listed as COM99 in the port list, so that the
# program can be tried without hardware. Real serial ports are listed as always.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what the window and the simulator need: the test command (scripts/test.sh) installs and
# builds the rest. A build folder the test command configured for everything stays so.
scripts/setup.sh run
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLO_WINDOW_ONLY=ON >/dev/null
fi
cmake --build build --parallel "$(nproc)" --target varnello varnello-sim
if [ "${VARNELLO_SIM:-1}" = 0 ]; then
  exec build/window/app/varnello "$@"
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
build/sim/varnello-sim --link "$work/ttyQLX0" --id 1 --rate 115200 >"$work/ready" &
sim_pid=$!
for _ in $(seq 50); do
  [ -s "$work/ready" ] && break
  sleep 0.1
done
if [ -s "$work/ready" ]; then
  echo "run.sh: a simulated QLX 3.0 servo, ID 1 at 115200 bit/s, is COM99 ($work/ttyQLX0)"
  export VARNELLO_PORTS="COM99=$work/ttyQLX0${VARNELLO_PORTS:+;$VARNELLO_PORTS}"
else
  echo "run.sh: the simulated servo did not start; starting without it" >&2
fi
build/window/app/varnello "$@"
