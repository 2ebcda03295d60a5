#!/usr/bin/env bash
# The window of a long repair of name keys (after another program added
# many contacts) under openbox, which keeps the close box of any window with
# a caption: it shows no frame to close it by, closing it from the window
# manager's keys does not take it away, and the phone book opens after it.
# Usage: key_repair.sh ARDELO ARDELO-BANCO
ardelo=$1
banco_tool=$2
source "$(dirname "$0")/preamble.sh" Xvfb openbox xdotool xprop sqlite3

book="$work/book"
# Contacts as another program adds them: without the name keys Ardelo keeps.
new_book "$book/banco.db" "$banco_tool" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500000)
  INSERT INTO Contatos (Nome) SELECT 'Contato ' || i FROM n"

start_desktop_with_openbox

(cd "$book" && exec env -u QT_QPA_PLATFORM "$ardelo") >"$work/ardelo.log" 2>&1 &
started+=($!)
# Both windows are titled "Ardelo"; the repair's is the one with its text
# and no frame, shown before the main window.
find_main() {
  for id in $(xdotool search --onlyvisible --name '^Ardelo$' 2>/dev/null); do
    [ "$(xwininfo -id "$id" | awk '/Width:/ { print $NF }')" -ge 600 ] && return 0
  done
  return 1
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '; }
find_window() { window=$(xdotool search --onlyvisible --name '^Ardelo$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
wait_until 120 find_window || { cat "$work/ardelo.log"; echo "FAIL: no window appeared"; exit 1; }
width=$(xwininfo -id "$window" | awk '/Width:/ { print $NF }')
if [ "$width" -lt 600 ]; then
  # openbox reports the frame it drew (none for a window without caption)
  # once it manages the window.
  wait_until 10 framed "$window"
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p')
  [ "$extents" = "0, 0, 0, 0" ] || fail "the repair's window has a frame ($extents), and with it a close box"
  xdotool windowactivate --sync "$window" key alt+F4 2>/dev/null
  sleep 0.5  # nothing to wait for: the window must stay (unless the repair ended)
  xwininfo -id "$window" 2>/dev/null | grep -q IsViewable || find_main || fail "Alt+F4 took the repair's window away"
else
  echo "SKIP: the repair ended before its window showed"
  exit 77
fi
wait_until 120 find_main || fail "the main window did not open after the repair"

finish "$work/ardelo.log"
