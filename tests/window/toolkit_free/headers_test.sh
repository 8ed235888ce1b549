#!/usr/bin/env bash
# Compiles each header of the toolkit-free window layers by itself, with only the project's root
# on the include path: a header that needs Qt (or windows.h, or anything not its own) fails here.
# It also makes sure the check can fail: a header that includes <QString> must not compile.
#   headers_test.sh COMPILER PROJECT_ROOT
set -euo pipefail
compiler=$1
root=$2
layers=(window/controls window/dialogs window/plot window/form window/translations)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The standard library's own folder for the compiler, and nothing of Qt: the plain compile line
# sees Qt only where a -I names it, which this one never does.
compile() {
    printf '#include "%s"\n' "$1" >"$scratch/one.cpp"
    "$compiler" -std=c++20 -fsyntax-only -I "$root" -I "$scratch" "$scratch/one.cpp" \
        2>"$scratch/errors"
}

mkdir -p "$scratch/probe"
printf '#pragma once\n#include <QString>\n' >"$scratch/probe/needs_qt.h"
if compile probe/needs_qt.h; then
    echo "a header that includes <QString> compiled: the check could not fail" >&2
    exit 1
fi

count=0
failed=0
for layer in "${layers[@]}"; do
    [[ -d "$root/$layer" ]] || { echo "missing layer $layer" >&2; exit 1; }
    while IFS= read -r header; do
        relative=${header#"$root"/}
        count=$((count + 1))
        if ! compile "$relative"; then
            failed=$((failed + 1))
            echo "$relative does not compile on its own:" >&2
            head -5 "$scratch/errors" >&2
        fi
    done < <(find "$root/$layer" -name '*.h' | sort)
done
echo "$count headers of ${#layers[@]} layers compiled without a toolkit; $failed failed"
[[ $failed -eq 0 && $count -gt 0 ]]
