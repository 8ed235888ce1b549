#!/usr/bin/env bash
# The menu entry and the AppStream metadata as the desktop's own checkers read them; the menu
# entry offers English as a second action.
#   metadata_test.sh PACKAGING_DIR
set -u
dir=$1
for tool in appstreamcli desktop-file-validate; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed (scripts/setup.sh)"; exit 77; }
done
status=0
appstreamcli validate --no-net --pedantic "$dir/org.varnello.varnello.metainfo.xml" || status=1
desktop-file-validate "$dir/varnello.desktop" || status=1
grep -qx 'Actions=english;' "$dir/varnello.desktop" &&
  grep -qx 'Exec=varnello --lang en' "$dir/varnello.desktop" ||
  { echo "FAIL: the menu entry has no English action"; status=1; }
# The metadata names the menu entry it belongs to.
grep -q '<launchable type="desktop-id">varnello.desktop</launchable>' \
  "$dir/org.varnello.varnello.metainfo.xml" || { echo "FAIL: no launchable"; status=1; }
exit $status
