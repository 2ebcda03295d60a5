#!/usr/bin/env bash
# The real Ardelo driven from the keyboard alone (xdotool under openbox on a
# private Xvfb server), as a user without a mouse meets it:
#  - F6 puts the focus in the list, Down moves in it, Ctrl+Tab leaves it for
#    the ID box, Tab reaches the name box, Alt+G writes what was typed;
#  - Alt+N starts a contact, Alt+G writes it;
#  - F1 shows the about window;
#  - the Menu key opens the list's menu ("Imprimir contatos..." shows the
#    print dialog), Shift+F10 too ("Importar contatos..." shows the file
#    dialog);
#  - a new contact without a name: moving in the list reports it, Escape in
#    the name box drops it; closing with one asks, and Alt+S drops it.
# With ARDELO_TEST_SHOTS set to a folder, screenshots of the steps go there.
# Usage: keyboard.sh ARDELO ARDELO-BANCO
ardelo=$1
banco_tool=$2
source "$(dirname "$0")/preamble.sh" Xvfb openbox xdotool sqlite3

shot() {
  [ -n "${ARDELO_TEST_SHOTS:-}" ] && command -v import >/dev/null && import -window root "$ARDELO_TEST_SHOTS/$1.png"
}

book="$work/book"
new_book "$book/banco.db" "$banco_tool" "INSERT INTO Contatos (Nome, Telefone) VALUES
  ('Ana Souza', '3333-1111'), ('Bruno Lima', '3333-4444'), ('Célia Prado', '3322-1010');"
query() { sqlite3 -cmd '.timeout 20000' "$book/banco.db" "$1"; }
names() { query "SELECT group_concat(Nome, '|') FROM (SELECT Nome FROM Contatos ORDER BY ID)"; }
names_are() { [ "$(names)" = "$1" ]; }

start_desktop_with_openbox

(cd "$book" && exec env -u QT_QPA_PLATFORM "$ardelo") >"$work/ardelo.log" 2>&1 &
app=$!
started+=("$app")
# (Searched again and again: a search fails outright when a window it looks
# at goes away meanwhile, as while openbox frames the new one.)
find_main() { main=$(xdotool search --onlyvisible --name '^Ardelo$' 2>/dev/null | head -n 1); [ -n "$main" ]; }
wait_until 30 find_main || { cat "$work/ardelo.log"; xdotool search --name Ardelo; echo "FAIL: no window titled \"Ardelo\" appeared"; exit 1; }

keys() {  # keys (or "type TEXT") to the main window, once it is active
  xdotool windowactivate --sync "$main" >/dev/null 2>&1
  if [ "$1" = type ]; then
    xdotool type --delay 30 "$2"
  else
    xdotool key --delay 80 "$@"
  fi
}
# A visible window titled $1 other than the main window (the error box
# shares its title).
other_window() {
  xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$main" | head -n 1
}
has_other_window() { [ -n "$(other_window "$1")" ]; }
has_no_other_window() { [ -z "$(other_window "$1")" ]; }
# Presses $2 on the window titled $1 (once it is shown); fails with $3.
answer() {
  local window
  wait_until 30 has_other_window "$1" || { fail "$3"; return 1; }
  window=$(other_window "$1")
  shot "$(echo "$1" | tr -cd 'A-Za-z')"
  xdotool windowactivate --sync "$window" key "$2"
  wait_until 30 has_no_other_window "$1" || fail "$2 did not close \"$1\""
}

# The list and out of it, then a change typed and written.
keys F6 Down Down ctrl+Tab Tab
keys type "Carla Dias"
keys alt+g
wait_until 30 names_are "Ana Souza|Bruno Lima|Carla Dias" ||
  fail "F6, Down, Ctrl+Tab, Tab, typing and Alt+G left $(names)"

# A new contact.
keys alt+n
keys type "Zeca"
keys alt+g
wait_until 30 names_are "Ana Souza|Bruno Lima|Carla Dias|Zeca" || fail "Alt+N, typing and Alt+G left $(names)"
shot main

# The about window.
keys F1
answer '^Sobre o Ardelo$' Return "F1 did not show the about window"

# The list's menu from the keyboard: its last entry prints, its first imports.
keys F6 Menu Up Return
answer '^Imprimir contatos$' Escape "the Menu key and \"Imprimir contatos...\" showed no print dialog"
keys F6 shift+F10 Down Return
answer '^Importar contatos$' Escape "Shift+F10 and \"Importar contatos...\" showed no file dialog"

# A new contact with a phone and no name: moving reports it, Escape in the
# name box (where the report leaves the focus) drops it.
keys alt+n Tab
keys type "5551234"
keys F6 Up
answer '^Ardelo$' Return "moving with a nameless contact reported nothing" || true
keys Escape
sleep 0.5  # nothing to wait for: the contact must not appear
[ "$(query "SELECT count(*) FROM Contatos WHERE Telefone = '5551234'")" = 0 ] || fail "the nameless contact was written"

# Closing with one asks; Alt+S (Sim) drops it and the program ends.
keys alt+n Tab
keys type "5559999"
keys alt+F4
answer '^Atenção!$' alt+s "closing with a nameless contact asked nothing"
wait_for_exit "$app" 30 || fail "Ardelo did not end after Sim"
names_are "Ana Souza|Bruno Lima|Carla Dias|Zeca" || fail "the phone book ended as $(names)"

finish "$work/ardelo.log"
