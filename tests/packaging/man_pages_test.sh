#!/usr/bin/env bash
# The man pages made from each program's --help: a name line, a synopsis, the options the
# program lists today, and the sections a help text does not hold.
#   man_pages_test.sh PAGE_DIR VARNELLO VARNELLO_CLI VARNELLO_SIM
set -u
dir=$1
status=0
check() {
  local name=$1 program=$2 page text option
  page="$dir/$name.1.gz"
  if ! text=$(zcat "$page" 2>/dev/null); then
    echo "FAIL ($name): no page $page"; status=1; return
  fi
  grep -q "^$name \\\\- " <<<"$text" || { echo "FAIL ($name): no NAME line"; status=1; }
  grep -q '^\.SH SYNOPSIS' <<<"$text" || { echo "FAIL ($name): no SYNOPSIS"; status=1; }
  # Every long option the program's --help names is on its page (help2man escapes "-").
  for option in $(QT_QPA_PLATFORM=offscreen "$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "${option//-/\\-}" <<<"$text" || { echo "FAIL ($name): $option missing"; status=1; }
  done
  for section in "${@:3}"; do
    grep -q "^\.SH \"\?$section\"\?\$" <<<"$text" || { echo "FAIL ($name): no section $section"; status=1; }
  done
  [ "$status" -eq 0 ] && echo "ok ($name)"
}
check varnello "$2" EXAMPLES ENVIRONMENT FILES "EXIT STATUS"
check varnello-cli "$3" EXAMPLES ENVIRONMENT FILES "EXIT STATUS" "JSON OUTPUT"
check varnello-sim "$4" EXAMPLES FILES
exit $status
