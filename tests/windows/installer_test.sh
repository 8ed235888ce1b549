#!/usr/bin/env bash
# The Windows installer in a fresh Wine prefix: a silent install puts the programs into Program
# Files, the Start-menu entries for all users and the uninstall key into the registry, and the
# installed varnello-cli.exe runs; the silent uninstall the key names removes all of it, and the
# folder too, unless the user's Varnello.ini is there: that file stays, untouched, in its folder.
# Usage: installer_test.sh SOURCE_DIR BUILD_DIR WORK_DIR [--without-window]
#   --without-window: the build has no window program yet; the installer is checked without it.
# Exit status 77 (a skip to CTest) when makensis is not installed.
set -uo pipefail
if ! command -v makensis >/dev/null; then
  echo "SKIP: makensis is not installed (scripts/setup.sh installs nsis)"
  exit 77
fi
source "$(dirname "$0")/package_test_start.sh"
setup=$("$source_dir/packaging/windows/make-installer.sh" "${package_options[@]}" "$build" \
  "$work/varnello-$version-setup.exe") || exit 1
# Nothing on Wine's search path: the installed programs run on what they carry.
wine() { WINEPATH= "$source_dir/tests/windows/wine.sh" "$prefix" "$@"; }

# wait_for WHAT COMMAND...: until COMMAND succeeds, for at most a minute.
wait_for() {
  local what=$1 deadline=$((SECONDS + 60))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || { fail "timed out waiting until $what"; return 1; }
    sleep 0.2
  done
}

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnello'
folder="$prefix/drive_c/Program Files/Varnello"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Varnello"
user_menu="$prefix/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Varnello"
programs=(varnello-cli.exe)
shortcuts=(Uninstall.lnk)
if [ -n "$window" ]; then
  programs+=(varnello.exe)
  shortcuts+=("Varnello (English).lnk" Varnello.lnk)
fi
key_present() { wine reg query "$key" >/dev/null 2>&1; }
key_gone() { ! key_present; }
listing() { (cd "$1" 2>/dev/null && LC_ALL=C ls -A); }
# value NAME: the uninstall key's value of that name, as reg prints it.
value() { wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
expect_value() {
  local got
  got=$(value "$1")
  [ "$got" = "$2" ] || fail "the uninstall key's $1 is '$got', not '$2'"
}

install() {
  (cd "$work" && wine "$setup" /S) >"$work/setup.out" 2>&1 || fail "setup.exe /S: exit $? ($(cat "$work/setup.out"))"
  # Wine waits for the installer here; the deadline only guards a run that does not.
  wait_for "the installer has written its key" key_present
}

uninstall() {
  # What Windows runs for a silent uninstall. The uninstaller copies itself away, starts the
  # copy and returns at once; the copy removes the key last.
  local command
  command=$(value QuietUninstallString)
  [ "$command" = "\"C:\\Program Files\\Varnello\\Uninstall.exe\" /S" ] ||
    fail "QuietUninstallString is '$command'"
  (cd "$work" && wine "C:\\Program Files\\Varnello\\Uninstall.exe" /S) >"$work/uninstall.out" 2>&1 ||
    fail "Uninstall.exe /S: exit $? ($(cat "$work/uninstall.out"))"
  wait_for "the uninstaller has removed its key" key_gone
  wait_for "the uninstaller is gone" test ! -e "$folder/Uninstall.exe"
}

# --- Install ---
install
expected=$(printf '%s\n' LICENSE.txt README.txt Uninstall.exe "${programs[@]}" | LC_ALL=C sort)
[ "$(listing "$folder")" = "$expected" ] ||
  fail "Program Files\\Varnello holds: $(listing "$folder" | tr '\n' ' ')"
expected=$(printf '%s\n' "${shortcuts[@]}" | LC_ALL=C sort)
[ "$(listing "$menu")" = "$expected" ] ||
  fail "the Start menu's Varnello folder holds: $(listing "$menu" | tr '\n' ' ')"
[ ! -e "$user_menu" ] || fail "shortcuts went to the user's Start menu as well"
# link NAME TARGET [ARGUMENTS]: the shortcut starts that program of the install folder.
link() {
  local file="$menu/$1"
  [ -f "$file" ] || return
  strings -a "$file" | grep -qxF "C:\\Program Files\\Varnello\\$2" ||
    fail "$1 does not start $2: $(strings -a "$file" | tr '\n' ' ')"
  if [ -n "${3:-}" ]; then
    strings -a -el "$file" | grep -qxF -- "$3" || fail "$1 does not pass '$3'"
  else
    ! strings -a -el "$file" | grep -q -- '--lang' || fail "$1 passes a language"
  fi
}
link Uninstall.lnk Uninstall.exe
if [ -n "$window" ]; then
  link Varnello.lnk varnello.exe
  link "Varnello (English).lnk" varnello.exe "--lang en"
fi

expect_value DisplayName Varnello
expect_value DisplayVersion "$version"
expect_value Publisher "Varnello developers"
expect_value UninstallString '"C:\Program Files\Varnello\Uninstall.exe"'
expect_value InstallLocation 'C:\Program Files\Varnello'
[ -z "$window" ] || expect_value DisplayIcon 'C:\Program Files\Varnello\varnello.exe'
expect_value NoModify 0x1
expect_value NoRepair 0x1
size_kib=$(( $(value EstimatedSize) ))
files_kib=$(( $(cat "$folder"/* | wc -c) / 1024 ))
[ $size_kib -ge $((files_kib - 1)) ] && [ $size_kib -le $((files_kib + 1)) ] ||
  fail "EstimatedSize is $size_kib KiB; the files take $files_kib KiB"
echo "installed: $(listing "$folder" | tr '\n' ' ')| menu: $(listing "$menu" | tr '\n' ' ')| EstimatedSize $size_kib KiB"

output=$(cd "$work" && wine "C:\\Program Files\\Varnello\\varnello-cli.exe" --simulate --sim-id 4 --id 4 --json version 2>&1)
status=$?
echo "installed varnello-cli.exe: exit $status: $output"
[ $status -eq 0 ] && tr -d '\r' <<<"$output" | grep -q '"VERSION"' ||
  fail "the installed varnello-cli.exe did not talk to its simulated servo"
if [ -n "$window" ]; then
  output=$(cd "$work" && wine "C:\\Program Files\\Varnello\\varnello.exe" --version 2>&1)
  status=$?
  echo "installed varnello.exe --version: exit $status: $output"
  [ $status -eq 0 ] && grep -q "$version" <<<"$output" || fail "the installed varnello.exe --version"
fi

# --- Uninstall, nothing of the user's there: everything goes ---
uninstall
[ ! -e "$folder" ] || fail "after the uninstall Program Files\\Varnello still holds: $(listing "$folder" | tr '\n' ' ')"
[ ! -e "$menu" ] || fail "after the uninstall the Start menu still holds: $(listing "$menu" | tr '\n' ' ')"
echo "checked: the uninstall without Varnello.ini"

# --- Again, with the user's settings where the program keeps them (beside itself, as the
# program folder can be written under Wine): only that file stays ---
install
printf '[Zepmor]\r\nCommPort=3\r\n' >"$work/Varnello.ini"
cp "$work/Varnello.ini" "$folder/Varnello.ini"
uninstall
[ "$(listing "$folder")" = Varnello.ini ] ||
  fail "after the uninstall Program Files\\Varnello holds: $(listing "$folder" | tr '\n' ' ') (only Varnello.ini should stay)"
cmp -s "$folder/Varnello.ini" "$work/Varnello.ini" || fail "Varnello.ini was changed"
[ ! -e "$menu" ] || fail "after the uninstall the Start menu still holds: $(listing "$menu" | tr '\n' ' ')"
key_gone || fail "the uninstall key is still there"
echo "checked: the uninstall beside Varnello.ini"

[ -n "$window" ] || echo "the build has no window program: the installer was checked without varnello.exe"
[ $failures -eq 0 ] || { echo "$failures failure(s); the files are in $work"; exit 1; }
echo "the installer installs and uninstalls silently"
