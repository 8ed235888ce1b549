#!/bin/sh
# Runs a Windows test program under Wine on a virtual X display of its own (Wine needs one to make
# windows): with_display.sh WINE-RUN PROGRAM.exe [ARGS...]. Exit status 77 (a skip to CTest) when
# xvfb-run is missing.
command -v xvfb-run >/dev/null 2>&1 || { echo "SKIP: no xvfb-run (scripts/setup.sh installs xvfb)"; exit 77; }
exec xvfb-run -a -s "-screen 0 1024x768x24" "$@"
