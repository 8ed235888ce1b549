#!/usr/bin/env bash
# Photographs each of the Win32 widget set's boxes in Japanese and English under Wine on a
# virtual display: photograph_dialogs.sh SHOWCASE.exe PREFIX OUTPUT-FOLDER [BOX...], in a prefix
# set up as the dialogs' tests run (run_on_display.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
showcase=$1 prefix=$2 out=$3
shift 3
boxes=("$@")
[ ${#boxes[@]} -gt 0 ] || boxes=(message question plain error refusal save open replace create)
mkdir -p "$out"
"$here/run_on_display.sh" --prepare "$prefix"
work=$(mktemp -d)
program=
trap 'kill $program "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

for box in "${boxes[@]}"; do
  for lang in ja en; do
    rm -f "$work/ready" "$work/shot"
    "$here/../../wine.sh" "$prefix" "$showcase" "$box" "$lang" 'Z:'"${work//\//\\}"'\ready' \
      'Z:'"${work//\//\\}"'\shot' &
    program=$!
    for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
    [ -e "$work/ready" ] || { echo "photograph_dialogs.sh: $box $lang never showed" >&2; exit 1; }
    xwd -root -display "$DISPLAY" | convert xwd:- -trim +repage "png:$out/$box-$lang.png"
    touch "$work/shot"
    wait "$program"
    program=
    echo "$out/$box-$lang.png"
  done
done
