#!/usr/bin/env bash
# The Debian package end to end: cpack builds it from this build, its dependencies come from the
# binaries, dpkg installs it, the installed varnello-cli reads the simulated servo, and dpkg
# removes it again. Needs root (CI runs as root on a fresh Debian 12); skips otherwise, and
# leaves alone a varnello package that is already installed.
#   deb_package_test.sh BUILD_DIR
set -u
build=$1
[ "$(id -u)" -eq 0 ] || { echo "skip: installing a package needs root"; exit 77; }
command -v dpkg-shlibdeps >/dev/null || { echo "skip: dpkg-dev is not installed"; exit 77; }
if dpkg-query -W -f='${Status}' varnello 2>/dev/null | grep -q 'install ok installed'; then
  echo "skip: a varnello package is installed already; this test would replace it"
  exit 77
fi
work=$(mktemp -d)
installed=0
cleanup() {
  [ "$installed" -eq 1 ] && dpkg -r varnello >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not build the package"; }
deb=$(ls "$work"/varnello_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package in $work"
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in libqt6core6 libqt6widgets6 libc6 qt6-qpa-plugins; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/varnello ./usr/bin/varnello-cli ./usr/bin/varnello-sim \
    ./usr/share/man/man1/varnello.1.gz ./usr/share/man/man1/varnello-cli.1.gz \
    ./usr/share/man/man1/varnello-sim.1.gz ./usr/share/bash-completion/completions/varnello-cli \
    ./usr/share/metainfo/org.varnello.varnello.metainfo.xml \
    ./usr/share/applications/varnello.desktop \
    ./usr/share/icons/hicolor/scalable/apps/varnello.svg; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done

dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
installed=1
# From a folder of its own, so nothing of this build is found by accident.
out=$(cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" varnello-cli --simulate read 2>"$work/err")
rc=$?
[ "$rc" -eq 0 ] || fail "varnello-cli --simulate read: exit $rc: $(cat "$work/err")"
[ "$(command -v varnello-cli)" = /usr/bin/varnello-cli ] || fail "varnello-cli is not /usr/bin's"
keys=$(cut -d= -f1 <<<"$out" | tr '\n' ' ')
[ "$keys" = "STR SPD TMP CUR PUNCH DBAND DUMP SAF REVERSE KRKR SLAVE LIM_L LIM_R OFFSET VERSION " ] ||
  fail "unexpected keys: $keys"
grep -qx 'VERSION=18' <<<"$out" || fail "not the simulated servo's version: $out"
grep -q 'found ID 1 at 115200' "$work/err" || fail "no line about the servo found: $(cat "$work/err")"
bash -c 'source /usr/share/bash-completion/completions/varnello-cli && complete -p varnello-cli' \
  >/dev/null || fail "the completion does not load"
env -i PATH=/usr/bin:/bin /usr/bin/varnello --version | grep -qx 'varnello 1.5' ||
  fail "varnello --version"

dpkg -r varnello >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -r failed"; }
installed=0
[ ! -e /usr/bin/varnello-cli ] || fail "/usr/bin/varnello-cli is still there after removal"
echo "ok: installed, read the simulated servo, removed"
