#!/usr/bin/env bash
# The Debian packages end to end: packaging/debian/make-packages.sh builds them (in BUILD_DIR/deb,
# for the prefix /usr, with this build's compiler); each holds what it should and nothing of
# another's, lintian finds no error in any, and each installs alone with what it depends on (apt
# resolves it from the packages at hand), works once installed, and is removed again.
# Needs root (CI runs as root on a fresh Debian 12); skips otherwise, and leaves alone a system
# that has one of the packages installed already.
#   deb_package_test.sh SOURCE_DIR BUILD_DIR VARNELLO_SIM
set -u
source=$1 build=$2 sim=$3
packages=(varnello varnello-cli libvarnello-dev python3-varnello)
[ "$(id -u)" -eq 0 ] || { echo "skip: installing a package needs root"; exit 77; }
for tool in dpkg-shlibdeps lintian apt-get; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is not installed (scripts/setup.sh)"; exit 77; }
done
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "skip: $package is installed already; this test would replace it"
    exit 77
  fi
done
work=$(mktemp -d)
chmod 755 "$work" # apt reads the packages as its own user
installed=
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  [ -n "$installed" ] && dpkg --purge "$installed" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL ($package): $*"; failures=$((failures + 1)); }
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
version=$(sed -n 's/^project(Varnello VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")

# --- Building ---
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
configuration=(-DCMAKE_CXX_COMPILER="$(cache_value CMAKE_CXX_COMPILER)")
launcher=$(cache_value CMAKE_CXX_COMPILER_LAUNCHER)
[ -n "$launcher" ] && configuration+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")
if ! "$source/packaging/debian/make-packages.sh" "$source" "$build/deb" "${configuration[@]}" \
    >"$work/make.log" 2>&1; then
  tail -30 "$work/make.log"
  echo "FAIL: the packages were not built"
  exit 1
fi
declare -A deb
for file in $(grep -E '\.deb$' "$work/make.log"); do
  deb[$(dpkg-deb -f "$file" Package)]=$file
done
for package in "${!deb[@]}"; do
  [[ " ${packages[*]} " == *" $package "* ]] ||
    fail "made, but no such package is wanted: an install() without its COMPONENT?"
done
for package in "${packages[@]}"; do
  if [ -n "${deb[$package]:-}" ]; then
    echo "package: $(basename "${deb[$package]}") ($(stat -c %s "${deb[$package]}") bytes)"
  elif [ "$package" = python3-varnello ]; then
    echo "skip ($package): not made; the Python module (python/) is not part of this build"
  else
    fail "not made"
  fi
done

# A build for another prefix would put the libraries outside the multiarch folder: cpack refuses
# it with the way out.
if [ "$(cache_value CMAKE_INSTALL_PREFIX)" != /usr ]; then
  package=cpack
  (cd "$build" && cpack -B "$work/refused") >"$work/refused.log" 2>&1 &&
    fail "packed a build for $(cache_value CMAKE_INSTALL_PREFIX)"
  grep -q 'CMAKE_INSTALL_PREFIX=/usr' "$work/refused.log" ||
    fail "refused a build for another prefix without saying why: $(cat "$work/refused.log")"
fi

# --- What each package holds ---
contents() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$'; }
declare -A holds=(
  [varnello]="./usr/bin/varnello ./usr/share/man/man1/varnello.1.gz
    ./usr/share/applications/varnello.desktop
    ./usr/share/metainfo/org.varnello.varnello.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/varnello.svg"
  [varnello-cli]="./usr/bin/varnello-cli ./usr/bin/varnello-sim
    ./usr/share/man/man1/varnello-cli.1.gz ./usr/share/man/man1/varnello-sim.1.gz
    ./usr/share/bash-completion/completions/varnello-cli"
  [libvarnello-dev]="./usr/include/varnello/servo/ServoOperations.h
    ./usr/include/varnello/platform/linux/Termios2.h
    ./usr/lib/$multiarch/libvarnello_serial.a ./usr/lib/$multiarch/libvarnello_bus.a
    ./usr/lib/$multiarch/cmake/Varnello/VarnelloConfig.cmake
    ./usr/lib/$multiarch/cmake/Varnello/VarnelloTargets.cmake"
  [python3-varnello]="./usr/lib/python3/dist-packages/varnello/__init__.py"
)
# What a package must not hold: another system's headers, a library outside the multiarch folder.
declare -A never=(
  [libvarnello-dev]="^\./usr/include/varnello/platform/windows/|^\./usr/lib/[^/]*\.a$|^\./usr/lib/cmake/"
)
declare -A owner
for package in "${!deb[@]}"; do
  list=$(contents "${deb[$package]}")
  for file in ${holds[$package]:-} ./usr/share/doc/$package/copyright \
      ./usr/share/doc/$package/changelog.gz; do
    grep -qxF -- "$file" <<<"$list" || fail "lacks $file"
  done
  if [ -n "${never[$package]:-}" ] && grep -E -- "${never[$package]}" <<<"$list" >"$work/never"; then
    fail "holds $(tr '\n' ' ' <"$work/never")"
  fi
  while read -r file; do
    [ -n "${owner[$file]:-}" ] && fail "$file is in ${owner[$file]} too"
    owner[$file]=$package
  done <<<"$list"
  dpkg-deb --fsys-tarfile "${deb[$package]}" |
    tar -xOf - "./usr/share/doc/$package/copyright" | cmp -s - "$source/packaging/debian/copyright" ||
    fail "its copyright file is not packaging/debian/copyright"
done

# --- The control fields ---
for package in "${!deb[@]}"; do
  control=$(dpkg-deb -f "${deb[$package]}")
  summary=$(dpkg-deb -f "${deb[$package]}" Description | head -1)
  long=$(dpkg-deb -f "${deb[$package]}" Description | tail -n +2)
  [ -n "$long" ] || fail "no long description"
  grep -qiF -- "$summary" <<<"$long" && fail "the long description repeats the summary"
  # One space before each line of text; " ." alone between paragraphs.
  grep -vqE '^ [^ ]' <<<"$long" && fail "a long description line is not indented by one space"
  grep -q '^Maintainer: Varnello developers <maintainers@varnello.org>$' <<<"$control" ||
    fail "$(grep '^Maintainer:' <<<"$control")"
  for other in "${!deb[@]}"; do
    [ "$other" != "$package" ] &&
      [ "$(dpkg-deb -f "${deb[$other]}" Description | head -1)" = "$summary" ] &&
      fail "shares its summary with $other"
  done
done
# What each package's Depends must name (extended regular expressions, separated by ";"), and
# must not.
declare -A needs=(
  [varnello]="libqt6widgets6;libc6;libstdc\+\+6;qt6-qpa-plugins"
  [varnello-cli]="libc6;libstdc\+\+6"
  [libvarnello-dev]="libstdc\+\+-[0-9]+-dev"
  [python3-varnello]="python3 \(>= 3\.[0-9]+~\);python3 \(<< 3\.[0-9]+\);libc6;libstdc\+\+6"
)
declare -A needs_not=([varnello-cli]="libqt" [libvarnello-dev]="libqt" [python3-varnello]="libqt")
for package in "${!deb[@]}"; do
  depends=$(dpkg-deb -f "${deb[$package]}" Depends)
  IFS=';' read -ra needed_list <<<"${needs[$package]}"
  for needed in "${needed_list[@]}"; do
    grep -qE -- "(^|, )$needed" <<<"$depends" || fail "Depends ($depends) lacks $needed"
  done
  [ -n "${needs_not[$package]:-}" ] && grep -q -- "${needs_not[$package]}" <<<"$depends" &&
    fail "Depends ($depends) names ${needs_not[$package]}"
done

# --- Stripped ---
# lintian reports a binary with its debug information; the static libraries it does not look at.
if [ -n "${deb[libvarnello-dev]:-}" ]; then
  package=libvarnello-dev
  mkdir "$work/dev"
  dpkg-deb -x "${deb[$package]}" "$work/dev"
  for archive in "$work/dev/usr/lib/$multiarch"/*.a; do
    objdump -h "$archive" | grep -q '\.debug_' && fail "$(basename "$archive") has debug sections"
  done
fi

# --- lintian ---
# Every package and every -dbgsym package beside it. An error fails the test, and so does a
# warning that is not named here with the reason it stays: none is left today. (lintian's
# informational notes are not shown: the binaries keep their .comment section, which CPack's
# strip leaves, and the -dbgsym packages' documentation links to their package's.)
declare -A kept_warnings=(
  # [tag]="why it stays"
)
for file in "${deb[@]}" $(grep -E '\.ddeb$' "$work/make.log"); do
  package=$(dpkg-deb -f "$file" Package)
  lintian --no-cfg --tag-display-limit 0 "$file" 2>&1 | grep -v 'root privileges' >"$work/lintian"
  sed "s/^/lintian: /" "$work/lintian"
  [ -s "$work/lintian" ] || echo "lintian: $package: no error, no warning"
  grep -q '^E: ' "$work/lintian" && fail "lintian found errors"
  while read -r tag; do
    [ -n "${kept_warnings[$tag]:-}" ] || fail "lintian warns $tag, which this test does not name"
  done < <(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' "$work/lintian" | sort -u)
done

# --- Each package alone: installed, tried, removed ---
install_alone() {
  package=$1
  [ -n "${deb[$package]:-}" ] || return 1
  if ! apt-get install -y --no-install-recommends "${deb[$package]}" >"$work/apt.log" 2>&1; then
    tail -20 "$work/apt.log"
    fail "apt-get install did not install it"
    return 1
  fi
  installed=$package
}
remove() {
  dpkg --purge "$package" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge failed"; }
  installed=
  for file in ${holds[$package]:-}; do
    [ ! -e "${file#.}" ] || fail "${file#.} is still there after removal"
  done
  echo "installed alone, tried and removed: $package"
}
# A clean environment in a folder of its own, so that nothing of this build is found by accident.
run() { (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" QT_QPA_PLATFORM=offscreen "$@"); }

if install_alone varnello; then
  out=$(run varnello --version 2>&1)
  [ "$out" = "varnello $version" ] || fail "varnello --version printed: $out"
  remove
fi

if install_alone varnello-cli; then
  out=$(run varnello-cli --simulate read 2>"$work/err")
  rc=$?
  keys=$(cut -d= -f1 <<<"$out" | tr '\n' ' ')
  [ "$rc" -eq 0 ] || fail "varnello-cli --simulate read: exit $rc: $(cat "$work/err")"
  [ "$keys" = "STR SPD TMP CUR PUNCH DBAND DUMP SAF REVERSE KRKR SLAVE LIM_L LIM_R OFFSET VERSION " ] ||
    fail "varnello-cli --simulate read printed the keys: $keys"
  grep -qx 'VERSION=18' <<<"$out" || fail "not the simulated servo's version: $out"
  for program in varnello-cli varnello-sim; do
    out=$(run "$program" --version 2>&1)
    [ "$out" = "$program $version" ] || fail "$program --version printed: $out"
  done
  run bash -c 'source /usr/share/bash-completion/completions/varnello-cli &&
    complete -p varnello-cli' >/dev/null 2>&1 || fail "the completion does not load"
  remove
fi

if install_alone libvarnello-dev; then
  # The example, copied out of the tree, finds the core by find_package(Varnello) alone, and reads
  # the servo of this build's simulator.
  cp -r "$source/examples/read_parameters" "$work/example"
  if run cmake -S "$work/example" -B "$work/example/build" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
      >"$work/example.log" 2>&1 && run cmake --build "$work/example/build" >>"$work/example.log" 2>&1; then
    grep -qx "Varnello_DIR:PATH=/usr/lib/$multiarch/cmake/Varnello" "$work/example/build/CMakeCache.txt" ||
      fail "the example found $(grep '^Varnello_DIR' "$work/example/build/CMakeCache.txt")"
    "$sim" --link "$work/ttyQLX0" --id 3 >"$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
      grep -q "ready:" "$work/sim.out" && break
      sleep 0.05
    done
    out=$(run "$work/example/build/read_parameters" "$work/ttyQLX0" 3 115200 2>&1)
    rc=$?
    [ "$rc" -eq 0 ] && grep -qix "offset=220" <<<"$out" ||
      fail "read_parameters exited $rc and printed: $out"
    kill "$sim_pid" && wait "$sim_pid" 2>/dev/null
    sim_pid=
  else
    tail -20 "$work/example.log"
    fail "the example did not build against the installed package"
  fi
  remove
fi

if install_alone python3-varnello; then
  out=$(run python3 -c 'import varnello; print(varnello.__file__)' 2>&1)
  [[ "$out" == /usr/lib/python3/dist-packages/varnello/* ]] || fail "imported from: $out"
  out=$(run python3 -c 'import varnello; print(varnello.SimulatedBus().read_parameters(1))' 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] && grep -q "offset=220" <<<"$out" || fail "reading the simulated bus: exit $rc: $out"
  remove
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "ok: ${!deb[*]} built, lintian-clean, each installed alone, tried and removed"
