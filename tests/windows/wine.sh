#!/usr/bin/env bash
# Runs a program of the Windows cross build under Wine: wine.sh PREFIX PROGRAM.exe [ARGS...].
# PREFIX is the build's own Wine prefix, made at the first run (under a lock, since CTest starts
# several tests at once); the MinGW toolchain's DLLs are on Wine's search path, so the programs
# run as built, without being packaged. The exit status is the program's.
set -euo pipefail
prefix=$1
shift

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "wine.sh: wine64 is not installed (scripts/setup.sh installs it)" >&2; exit 127; }

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No prompt to install Mono or Gecko: the programs need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
dll_dirs=()
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  path=$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)
  [ -f "$path" ] && dll_dirs+=("$(dirname "$path")")
done
WINEPATH=$(printf '%s;' "${dll_dirs[@]}")
export WINEPATH

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    [ -f "$prefix/system.reg" ] || "$wine" wineboot --init >/dev/null 2>&1 || true
  ) 9>"$prefix.lock"
fi
# One server for the whole run: starting one for each test costs more than the test.
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)
"$wineserver" -p60 2>/dev/null || true
# Wine's background programs (services.exe and the rest) start with the first program of the
# server's life, inherit its output and live as long as the server: CTest, which reads a test's
# output to its end, would wait for them until 60 s after the last program. A program of no
# account starts them first, on no output (when they run already it costs a fraction of a second).
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
exec "$wine" "$@"
