#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual X display, in a Wine prefix of its own whose
# windows Wine draws itself (frame and caption included) instead of handing them to a window
# manager: run_unmanaged.sh PREFIX PROGRAM.exe [ARGS...]. Xvfb has no window manager, and Wine
# waits two seconds for one at every window it hides. The prefix is the tests' own, so the
# setting reaches no other test. Exit status 77 (a skip to CTest) when xvfb-run is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$1
shift
command -v xvfb-run >/dev/null 2>&1 || { echo "SKIP: no xvfb-run (scripts/setup.sh installs xvfb)"; exit 77; }
wine_sh=$here/../../wine.sh
if ! grep -qs '"Managed"="N"' "$prefix/user.reg"; then
  (
    flock 9
    grep -qs '"Managed"="N"' "$prefix/user.reg" ||
      "$wine_sh" "$prefix" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        >/dev/null 2>&1 9>&-
    # The server writes the registry out when it ends, and the X driver reads the setting when a
    # program starts: end this prefix's server now (it is the tests' own).
    WINEPREFIX=$prefix "$(dirname "$(readlink -f "$(command -v wine64 || echo /usr/lib/wine/wine64)")")/wineserver" -k \
      9>&- || true
  ) 9>"$prefix.unmanaged.lock"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$wine_sh" "$prefix" "$@"
