#!/usr/bin/env bash
# The real Ardelo started, on a Portuguese desktop, where banco.db is the
# earlier release's Paradox table, on a private Xvfb server: the user answers
# its question (Enter presses "Sim") and the box that follows; the window then
# shows the converted phone book, and the table is kept, byte for byte, as
# banco-paradox.db. Closing the window ends the program with exit code 0.
# Usage: paradox.sh ARDELO ARDELO-PARADOX-TABLE ARDELO-XCLOSE
ardelo=$1
make_table=$2
xclose=$3
source "$(dirname "$0")/../desktop/preamble.sh" Xvfb xdotool sqlite3

if ! start_x_server; then
  echo "FAIL: could not start Xvfb"
  exit 1
fi
unset QT_QPA_PLATFORM

mkdir "$work/pdx"
"$make_table" "$work/pdx/banco.db" && [ -s "$work/pdx/banco.db" ] || { echo "FAIL: no Paradox table was written"; exit 1; }
cp "$work/pdx/banco.db" "$work/original.db"

(cd "$work/pdx" && exec env -u LC_ALL -u LC_MESSAGES LANG=pt_BR.UTF-8 LANGUAGE= "$ardelo") &
app=$!
started+=("$app")

# Without a window manager nothing takes the focus by itself: every box
# titled "Ardelo" (the question, then what was converted) is focused and
# answered with Enter until the main window, the wide one, is shown.
main=
answer_boxes() {
  local window width
  for window in $(xdotool search --onlyvisible --name '^Ardelo$' 2>/dev/null); do
    width=$(xdotool getwindowgeometry --shell "$window" 2>/dev/null | sed -n 's/^WIDTH=//p')
    if [ "${width:-0}" -ge 600 ]; then
      main=$window
      return 0
    fi
    xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key Return 2>/dev/null
  done
  has_ended "$app" && return 0
  return 1
}
wait_until 60 answer_boxes

if [ -z "$main" ]; then
  fail "the main window did not appear after the conversion"
else
  cmp -s "$work/original.db" "$work/pdx/banco-paradox.db" || fail "the table was not kept as banco-paradox.db"
  [ "$(head -c 15 "$work/pdx/banco.db")" = "SQLite format 3" ] || fail "banco.db is not a phone book"
  names=$(sqlite3 "$work/pdx/banco.db" "SELECT ID || ' ' || Nome FROM Contatos ORDER BY ID" | tr '\n' ',')
  [ "$names" = "4 Ana Souza,9 Bruno Lima," ] || fail "the phone book holds \"$names\""
  "$xclose" "$main" || fail "could not ask the window to close"
fi
if wait_for_exit "$app" 30; then
  [ "$status" -eq 0 ] || fail "exit code $status, expected 0"
else
  fail "the program did not end after its window was closed"
fi

finish
