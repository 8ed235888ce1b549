#!/usr/bin/env bash
# Runs a program of the Windows cross build under Wine: wine.sh PREFIX PROGRAM.exe [ARGS...].
# PREFIX is made at its first run (under a lock, since CTest starts several tests at once); the
# MinGW toolchain's DLLs are on Wine's search path, so the programs run as built, without being
# packaged. The exit status is the program's.
#
# A fresh prefix holds some 700 MB, nearly all of it the DLLs and programs of Wine's Windows,
# which Wine only reads. So every prefix of a build is made from one template, wine-prefix-template
# in the build folder (the one holding CMakeCache.txt above PREFIX, or $VARNELLO_WINE_TEMPLATE):
# those files are hard links to the template's, everything else (the registry above all, which
# the Wine server rewrites in place when a file has more than one link) is a copy of its own. With
# no build folder above PREFIX and no $VARNELLO_WINE_TEMPLATE, Wine makes PREFIX itself.
set -euo pipefail
prefix=$(realpath -m "$1") # Wine takes an absolute one only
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

wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

# The template that PREFIX is made from: "" for none.
template_for() {
  local dir
  if [ -n "${VARNELLO_WINE_TEMPLATE:-}" ]; then
    echo "$VARNELLO_WINE_TEMPLATE"
    return
  fi
  dir=$(dirname "$(realpath -m "$1")")
  while [ "$dir" != / ]; do
    [ -f "$dir/CMakeCache.txt" ] && { echo "$dir/wine-prefix-template"; return; }
    dir=$(dirname "$dir")
  done
}

# Made once per Wine version, and left alone after: no program runs in it.
make_template() {
  local template=$1 version
  version=$("$wine" --version 2>/dev/null || echo unknown)
  [ "$(cat "$template/.varnello-template" 2>/dev/null)" = "$version" ] && return
  (
    flock 9
    [ "$(cat "$template/.varnello-template" 2>/dev/null)" = "$version" ] && exit 0
    rm -rf "$template"
    mkdir -p "$(dirname "$template")"
    # 9>&-: the server it starts must not hold the lock. -w: until the server has ended and
    # written the registry out.
    WINEPREFIX=$template "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    WINEPREFIX=$template "$wineserver" -w 9>&- || true
    [ -f "$template/system.reg" ] && echo "$version" >"$template/.varnello-template"
  ) 9>"$template.lock"
}

# Files that Wine reads and never writes: linked, not copied.
shared_file='.*\.\(dll\|exe\|drv\|sys\|ocx\|acm\|cpl\|tlb\|nls\|msstyles\|ttf\|ttc\|fon\)'

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  template=$(template_for "$prefix")
  [ -z "$template" ] || make_template "$template"
  (
    flock 9
    [ -f "$prefix/system.reg" ] && exit 0
    if [ -n "$template" ] && [ -f "$template/.varnello-template" ]; then
      mkdir -p "$prefix"
      # The folders and links first, then the shared files linked and the rest copied; the
      # registry last, so that a prefix with system.reg is whole.
      (cd "$template" && find . -mindepth 1 -type d -printf '%P\0') | (cd "$prefix" && xargs -0r mkdir -p)
      (cd "$template" && find . -mindepth 1 -type l -printf '%P\0') |
        while IFS= read -r -d '' link; do ln -sfn "$(readlink "$template/$link")" "$prefix/$link"; done
      (cd "$template" && find . -mindepth 1 -type f -iregex "$shared_file" -printf '%P\0') |
        (cd "$template" && xargs -0r cp -l --parents -t "$prefix")
      (cd "$template" && find . -mindepth 1 -type f ! -iregex "$shared_file" ! -name '*.reg' \
        ! -name .varnello-template -printf '%P\0') |
        (cd "$template" && xargs -0r cp -p --parents -t "$prefix")
      cp -p "$template"/*.reg "$prefix/"
    else
      # 9>&-: the server it starts must not hold the lock.
      "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$prefix.lock"
fi
# One server for the whole run: starting one for each test costs more than the test. The server
# and Wine's background programs, which the first program after it starts, live on after the
# program; they must not hold its output open, or whoever reads that output (CTest) waits until
# they end. So a new server is started apart, and a program without output starts them.
(
  flock 9
  # Exit status 0: no server ran for this prefix, and this one now does.
  if "$wineserver" -p60 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"
exec "$wine" "$@"
