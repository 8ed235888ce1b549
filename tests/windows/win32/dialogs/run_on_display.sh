#!/usr/bin/env bash
# Runs a Windows test program under Wine on a virtual X display, in a Wine prefix of its own set
# up for windows: run_on_display.sh PREFIX PROGRAM.exe [ARGS...]; with --prepare PREFIX it only
# sets the prefix up. Exit status 77 (a skip to CTest) when xvfb-run is missing.
#
# The prefix is the dialogs' own, so its settings reach no other test:
# - Wine draws the windows' frames and captions itself (X11 Driver, Managed=N): Xvfb has no
#   window manager, and Wine waits two seconds for one each time it hides a window.
# - The system's UI face (MS Shell Dlg, which Wine takes as Tahoma) is IPAPGothic. Wine's stand-in
#   for Tahoma has no Japanese, so captions and message boxes showed boxes; a Japanese Windows
#   links its UI face to a Japanese one itself.
# - "MS PGothic" is a stand-in for IPAPGothic, as a Wine with font replacements may have it: the
#   window font must see through it and name the font it really draws with.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prepare_only=false
if [ "$1" = --prepare ]; then
  prepare_only=true
  shift
fi
prefix=$1
shift
wine_sh=$here/../../wine.sh
wine=$(readlink -f "$(command -v wine64 || echo /usr/lib/wine/wine64)")

settings=('X11 Driver' Managed N 'Fonts\Replacements' Tahoma IPAPGothic
  'Fonts\Replacements' 'MS PGothic' IPAPGothic)
prepared() {
  for ((i = 0; i < ${#settings[@]}; i += 3)); do
    grep -qsF "\"${settings[i + 1]}\"=\"${settings[i + 2]}\"" "$prefix/user.reg" || return 1
  done
}
if ! prepared; then
  (
    flock 9
    for ((i = 0; i < ${#settings[@]}; i += 3)); do
      "$wine_sh" "$prefix" reg add "HKCU\\Software\\Wine\\${settings[i]}" /v "${settings[i + 1]}" \
        /d "${settings[i + 2]}" /f >/dev/null 2>&1 9>&-
    done
    # The server writes the registry out when it ends, and Wine reads these settings when a
    # program starts: end this prefix's server now.
    WINEPREFIX=$prefix "$(dirname "$wine")/wineserver" -k 9>&- || true
  ) 9>"$prefix.setup.lock"
fi
$prepare_only && exit 0

command -v xvfb-run >/dev/null 2>&1 || { echo "SKIP: no xvfb-run (scripts/setup.sh installs xvfb)"; exit 77; }
exec xvfb-run -a -s "-screen 0 1024x768x24" "$wine_sh" "$prefix" "$@"
