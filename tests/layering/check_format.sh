#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Every C++ file of the tree is as the tree's .clang-format writes it:
#   check_format.sh SOURCE_DIR
# Lists each file that differs (clang-format --dry-run -Werror) and fails then; `clang-format -i`
# on the file mends it. Build folders are not looked at: only the source folders are searched.
set -eu
cd "$1"
command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed (scripts/setup.sh installs it)" >&2; exit 1; }
find varnello window cli sim python tests bench fuzz tools examples \
  \( -name '*.cpp' -o -name '*.h' \) -type f -print | LC_ALL=C sort >"${TMPDIR:-/tmp}/check_format.$$"
trap 'rm -f "${TMPDIR:-/tmp}/check_format.$$"' EXIT
status=0
while IFS= read -r file; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || { echo "not formatted: $file"; status=1; }
done <"${TMPDIR:-/tmp}/check_format.$$"
[ "$status" -eq 0 ] && echo "check_format: $(wc -l <"${TMPDIR:-/tmp}/check_format.$$") files formatted"
exit "$status"
