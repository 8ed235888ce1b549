#!/usr/bin/env bash
# The Windows installer in a fresh Wine prefix: a silent install puts the programs into Program
# Files, the Start-menu entries for all users and the uninstall key into the registry, and the
# installed varnello-cli.exe runs; the silent uninstall the key names removes all of it, and the
# folder too, unless the user's Varnello.ini is there: that file stays, untouched, in its folder.
# Then its two components, chosen on the command line: the library (the same files as the -dev
# zip, all taken out again) and the install folder on the machine's Path (appended, the Path
# before it kept as it was written; taken out exactly, also when another entry came after it;
# and a Path too long to change safely left alone, byte for byte).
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
env_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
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

install() { # install [SWITCHES...]: before /S's own
  (cd "$work" && wine "$setup" "$@" /S) >"$work/setup.out" 2>&1 || fail "setup.exe /S: exit $? ($(cat "$work/setup.out"))"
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
files_kib=$(( $(find "$folder" -type f -exec cat {} + | wc -c) / 1024 ))
[ $size_kib -ge $((files_kib - 1)) ] && [ $size_kib -le $((files_kib + 1)) ] ||
  fail "EstimatedSize is $size_kib KiB; the files take $files_kib KiB"
echo "installed: $(listing "$folder" | tr '\n' ' ')| menu: $(listing "$menu" | tr '\n' ' ')| EstimatedSize $size_kib KiB"

output=$(cd "$work" && wine "C:\\Program Files\\Varnello\\varnello-cli.exe" --simulate --sim-id 4 --id 4 --json version 2>&1)
status=$?
echo "installed varnello-cli.exe: exit $status: $output"
[ $status -eq 0 ] && tr -d '\r' <<<"$output" | grep -q '"version":18' ||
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

# --- The components: the library and the Path ---
# path_value: the machine's Path as written (unexpanded); set_path VALUE writes it.
path_value() { wine reg query "$env_key" /v Path 2>/dev/null | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]* *//p'; }
set_path() { wine reg add "$env_key" /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null 2>&1; }
expect_path() {
  local got
  got=$(path_value)
  [ "$got" = "$1" ] || fail "$2: the machine's Path is '$got', not '$1'"
}
# The Varnello.ini of the round before goes, and with it the folder.
rm -f "$folder/Varnello.ini" && rmdir "$folder"
dev_stage=$work/dev-stage
"$source_dir/packaging/windows/stage.sh" --dev "$build" "$dev_stage" || fail "stage.sh --dev"
original_path=$(path_value)
[ -n "$original_path" ] || fail "the prefix has no machine Path to begin with"
entry='C:\Program Files\Varnello'

install /PATH /DEV
for part in include lib; do
  diff -r "$dev_stage/$part" "$folder/$part" >"$work/dev.diff" ||
    fail "the installed $part\\ is not the library's: $(head -5 "$work/dev.diff")"
done
[ -f "$folder/lib/cmake/Varnello/VarnelloConfig.cmake" ] || fail "no CMake package installed"
expect_path "$original_path;$entry" "after the install with /PATH"
expect_value PathAppended ";$entry"
size_kib=$(( $(value EstimatedSize) ))
files_kib=$(( $(find "$folder" -type f -exec cat {} + | wc -c) / 1024 ))
[ $size_kib -ge $((files_kib - 1)) ] && [ $size_kib -le $((files_kib + 1)) ] ||
  fail "with the library, EstimatedSize is $size_kib KiB; the files take $files_kib KiB"
# A program started afterwards finds varnello-cli by the Path alone. (Wine puts WINEPATH first
# in PATH, and its cmd stops searching at the empty entry that an empty WINEPATH makes: so a
# folder of Windows' own instead.)
output=$(cd "$work" && WINEPATH='C:\windows\system32' "$source_dir/tests/windows/wine.sh" \
  "$prefix" cmd /c varnello-cli --version 2>&1 | tr -d '\r')
[ "$output" = "varnello-cli $version" ] || fail "varnello-cli on the Path: '$output'"
echo "installed with /PATH /DEV: $(find "$folder" -type f | wc -l) files; Path: $(path_value)"
# Another installer appends after it: only this entry goes, the later one stays.
set_path "$original_path;$entry;C:\Other"
uninstall
expect_path "$original_path;C:\Other" "after the uninstall, with an entry after Varnello's"
[ ! -e "$folder" ] || fail "after the uninstall with the library: $(find "$folder" | head -5 | tr '\n' ' ')"
set_path "$original_path"

install /PATH
uninstall
expect_path "$original_path" "after an install and uninstall with /PATH"
echo "checked: the Path given back as it was"

# Longer than the installer can hold whole: not touched, and so never cut short.
long_path="$original_path$(printf ';C:\\Tools\\Folder%03d' $(seq 1 60))"
set_path "$long_path"
[ "$(path_value)" = "$long_path" ] || fail "could not set a long Path"
install /PATH
expect_path "$long_path" "after the install with a ${#long_path}-character Path"
[ -z "$(value PathAppended)" ] || fail "PathAppended recorded for a Path left alone"
uninstall
expect_path "$long_path" "after the uninstall with a ${#long_path}-character Path"
set_path "$original_path"
echo "checked: a ${#long_path}-character Path left as it was"

[ -n "$window" ] || echo "the build has no window program: the installer was checked without varnello.exe"
[ $failures -eq 0 ] || { echo "$failures failure(s); the files are in $work"; exit 1; }
echo "the installer installs and uninstalls silently"
