# The start that the package tests share, sourced by each: their arguments (SOURCE_DIR BUILD_DIR
# WORK_DIR [--without-window]), the project's version, an empty WORK_DIR, a Wine prefix of the
# test's own in /tmp (wine.sh makes it at the first program; it goes, with its Wine server, when
# the test ends), and fail, which says what failed and counts it.
source_dir=$1 build=$2 work=$3
window=1 package_options=()
if [ "${4:-}" = --without-window ]; then
  window= package_options=(--without-window)
fi
version=$(sed -n 's/^project(Varnello VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
rm -rf "$work"
mkdir -p "$work"

prefix=$(mktemp -d /tmp/varnello-package-prefix-XXXXXX)
# Made from the build's template (wine.sh), as fresh as one Wine makes: nothing has run in it.
export VARNELLO_WINE_TEMPLATE=$build/wine-prefix-template
wineserver=$(dirname "$(readlink -f "$(command -v wine64 || echo /usr/lib/wine/wine64)")")/wineserver
remove_prefix() { # the prefix's server (wine.sh keeps one running a while) goes with it
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
  rm -rf "$prefix" "$prefix.lock"
}
trap remove_prefix EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
