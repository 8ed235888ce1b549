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
# A WINEPATH already set (even empty) is kept: the zip's test runs a program with none.
if [ -z "${WINEPATH+set}" ]; then
  dll_dirs=()
  for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)
    [ -f "$path" ] && dll_dirs+=("$(dirname "$path")")
  done
  WINEPATH=$(printf '%s;' "${dll_dirs[@]}")
fi
export WINEPATH

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    # 9>&-: the server it starts must not hold the lock.
    [ -f "$prefix/system.reg" ] || "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
  ) 9>"$prefix.lock"
fi
# One server for the whole run: starting one for each test costs more than the test. The server
# and Wine's background programs, which the first program after it starts, live on after the
# program; they must not hold its output open, or whoever reads that output (CTest) waits until
# they end. So a new server is started apart, and a program without output starts them.
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)
(
  flock 9
  # Exit status 0: no server ran for this prefix, and this one now does.
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
