#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it with lintian (no error
# or warning). Then, as root and only while no "ardelo" package is installed,
# installs it with dpkg, starts the installed launcher twice on a private
# Xvfb server with a new HOME, and removes the package again:
#  - the first start makes ~/Ardelo/banco.db and shows the window "Ardelo";
#  - the second start opens the same book, contacts and all;
#  - dpkg -r removes every file of the package and leaves the book alone.
# Usage: package.sh BUILD-DIR ARDELO-XCLOSE
build=$1
xclose=$2
installed=no
source "$(dirname "$0")/preamble.sh" cpack dpkg-deb dpkg-shlibdeps

# Runs dpkg with the arguments given, output in $work/dpkg.log; waits (up
# to a minute) while another process, apt or dpkg, holds the dpkg lock.
run_dpkg() {
  for ((try = 0; try < 60; try++)); do
    dpkg "$@" >"$work/dpkg.log" 2>&1 && return 0
    grep -qi 'lock' "$work/dpkg.log" || return 1
    sleep 1
  done
  return 1
}

# Run by the preamble's clean-up as the script ends, once the processes it
# started are stopped and before its folder is removed.
at_exit() {
  if [ "$installed" = yes ]; then
    run_dpkg -r ardelo || cat "$work/dpkg.log"
  fi
}
trap 'exit 1' INT TERM

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
deb=$(ls "$work"/cpack/ardelo_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: cpack made no ardelo_*.deb"; exit 1; }

fields=$(dpkg-deb -f "$deb" Package Depends Recommends Section Maintainer)
echo "$fields"
grep -q '^Depends:.*libqt6widgets6' <<<"$fields" || fail "Depends lacks the Qt libraries found by shlibdeps"
grep -q '^Depends:.*libxlsxwriter4' <<<"$fields" && grep -q '^Depends:.*libzip4' <<<"$fields" \
  || fail "Depends lacks the spreadsheet libraries found by shlibdeps"
grep -q '^Recommends: qt6-translations-l10n$' <<<"$fields" || fail "Recommends is not qt6-translations-l10n"

if command -v lintian >/dev/null; then
  lintian --info --pedantic "$deb" >"$work/lintian.log" 2>&1
  grep -v 'running with root privileges' "$work/lintian.log"
  grep -qE '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"
else
  echo "SKIP lintian: lintian is not installed"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP install: dpkg -i needs root"
  [ "$failures" -eq 0 ] || exit 1
  exit 0
fi
# One run at a time on this machine installs the package, whichever build
# folder it comes from.
exec 9>/run/lock/ardelo-package-test.lock
if ! flock -w 240 9; then
  echo "FAIL: another run held the package test's lock for four minutes"
  exit 1
fi
if dpkg-query -W -f='${Status}' ardelo 2>/dev/null | grep -q installed; then
  echo "SKIP install: a package named ardelo is already installed on this machine; it is left alone"
  [ "$failures" -eq 0 ] || exit 1
  exit 0
fi
for tool in Xvfb xdotool sqlite3; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP install: $tool is not installed"
    [ "$failures" -eq 0 ] || exit 1
    exit 0
  fi
done

installed=yes  # from here on the clean-up removes it, whatever happens
if ! run_dpkg -i "$deb"; then
  cat "$work/dpkg.log"
  echo "FAIL: dpkg -i"
  exit 1
fi
dpkg-query -L ardelo >"$work/files"

if ! start_x_server; then
  echo "FAIL: could not start Xvfb"
  exit 1
fi
unset QT_QPA_PLATFORM  # the real platform: xcb on our server

# Starts the installed launcher as the menu does: a new user's HOME, the
# command found through PATH, started from the root folder. Closes the
# window once it is shown; sets `status` to the exit code.
start_from_menu() {
  local label=$1
  (cd / && exec env -i HOME="$work/home" PATH=/usr/bin:/bin DISPLAY="$DISPLAY" LANG=C.UTF-8 ardelo) \
    >"$work/$label.log" 2>&1 &
  local app=$!
  started+=("$app")
  local main
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ardelo$' | head -n 1)
  if [ -z "$main" ]; then
    fail "($label) no window titled \"Ardelo\" appeared"
    cat "$work/$label.log"
  else
    [ -n "$(xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null)" ] &&
      fail "($label) an \"Application Error\" box appeared"
    "$xclose" "$main" || fail "($label) could not ask the window to close"
  fi
  if wait_for_exit "$app" 10; then
    [ "$status" -eq 0 ] || fail "($label) exit code $status, expected 0"
  else
    fail "($label) the program did not end after its window was closed"
  fi
}

mkdir "$work/home"
book="$work/home/Ardelo/banco.db"
start_from_menu first
[ -f "$book" ] || fail "(first) the launcher did not make $book"
if [ -f "$book" ]; then
  [ "$(stat -c %a "$book")" = 600 ] || fail "(first) $book has mode $(stat -c %a "$book"), expected 600"
  sqlite3 "$book" "INSERT INTO Contatos (Nome, Telefone) VALUES ('Ana Souza', '3333-1111');" ||
    fail "(first) the new book takes no contact"
  inode=$(stat -c %i "$book")

  start_from_menu second
  [ "$(stat -c %i "$book" 2>/dev/null)" = "$inode" ] || fail "(second) the book was made anew"
  [ "$(sqlite3 "$book" "SELECT Nome FROM Contatos")" = "Ana Souza" ] || fail "(second) the contact is gone"
fi
stop_started
started=()

if run_dpkg -r ardelo; then
  installed=no
else
  cat "$work/dpkg.log"
  fail "dpkg -r"
fi
while read -r path; do
  [ -d "$path" ] && continue
  [ -e "$path" ] && fail "dpkg -r left $path behind"
done <"$work/files"
[ "$(sqlite3 "$book" "SELECT Nome FROM Contatos" 2>/dev/null)" = "Ana Souza" ] ||
  fail "dpkg -r touched the user's phone book"

finish
