#!/usr/bin/env bash
# The system ends the real Ardelo while a contact is being typed: SIGTERM,
# SIGHUP (logout, shutdown, kill) and its X server going away each end the
# program as closing the window does, the typed contact written first.
# Usage: system_end.sh ARDELO ARDELO-BANCO
ardelo=$1
banco_tool=$2
source "$(dirname "$0")/../desktop/preamble.sh" Xvfb xdotool sqlite3
unset QT_QPA_PLATFORM  # the real platform: xcb on our server

# How the program is ended: a signal, or "x-server" (its server killed);
# "x-server-nameless": the name box emptied, so the contact cannot be
# written, and no box can ask about it: the program still ends.
for way in TERM HUP x-server x-server-nameless; do
  folder="$work/$way"
  mkdir "$folder"
  "$banco_tool" create "$folder/banco.db" >/dev/null || { fail "($way) ardelo-banco could not create banco.db"; continue; }
  sqlite3 "$folder/banco.db" "INSERT INTO Contatos (ID, Nome, Telefone) VALUES (1, 'Ana Souza', '3333-1111')"
  if ! start_x_server; then
    fail "($way) could not start Xvfb"
    continue
  fi
  server=${started[-1]}
  (cd "$folder" && exec "$ardelo") &
  app=$!
  started+=("$app")
  main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ardelo$' | head -n 1)
  if [ -z "$main" ]; then
    fail "($way) no window titled \"Ardelo\" appeared"
    continue
  fi
  # The ID box has the focus; Tab selects the name, and typing replaces it.
  xdotool windowfocus --sync "$main"
  xdotool key Tab
  if [ "$way" = x-server-nameless ]; then
    xdotool key BackSpace
    expected="Ana Souza"
  else
    xdotool type --delay 20 "Digitado"
    expected="Digitado"
  fi
  # The line edit's menu (the Menu key) appears once the program has read
  # every key before it: then Escape, and the typed name is in the box.
  windows_of_app() { [ "$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l)" -eq "$1" ]; }
  xdotool key Menu
  wait_until 30 windows_of_app 2 || fail "($way) the name box's menu did not appear"
  xdotool key Escape
  wait_until 30 windows_of_app 1 || fail "($way) the name box's menu did not go"
  case $way in
    x-server*) kill "$server" ;;
    *) kill -s "$way" "$app" ;;
  esac
  if ! wait_for_exit "$app" 30; then
    fail "($way) the program did not end"
    kill -9 "$app" 2>/dev/null
    continue
  fi
  name=$(sqlite3 "$folder/banco.db" "SELECT Nome FROM Contatos WHERE ID = 1")
  [ "$name" = "$expected" ] || fail "($way) stored \"$name\", expected \"$expected\""
  kill "$server" 2>/dev/null
done

finish
