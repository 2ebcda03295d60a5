#!/usr/bin/env bash
# Starts the real Ardelo on a private Xvfb server, from a temporary folder:
#  (a) without banco.db only the "Application Error" box appears; answering
#      it ends the program with exit code 1;
#  (b) on a ready banco.db the window "Ardelo" appears; closing it ends the
#      program with exit code 0.
# Usage: startup.sh ARDELO ARDELO-BANCO ARDELO-XCLOSE
ardelo=$1
banco_tool=$2
xclose=$3
source "$(dirname "$0")/../desktop/preamble.sh" Xvfb xdotool

if ! start_x_server; then
  echo "FAIL: could not start Xvfb"
  exit 1
fi
unset QT_QPA_PLATFORM  # the real platform: xcb on our server
echo "X server on $DISPLAY"

# (a) No banco.db: the start-up failure box, then exit code 1.
mkdir "$work/empty"
(cd "$work/empty" && exec "$ardelo") &
app=$!
started+=("$app")
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Application Error$' | head -n 1)
if [ -z "$box" ]; then
  fail "(a) no \"Application Error\" window appeared"
else
  if [ -n "$(xdotool search --onlyvisible --name '^Ardelo$' 2>/dev/null)" ]; then
    fail "(a) the main window was shown beside the failure box"
  fi
  # Without a window manager the box gets the focus only when asked; keep
  # pressing Return (its OK button) until the program is gone.
  answer_box() {
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return 2>/dev/null
    wait_for_exit "$app" 1
  }
  wait_until 30 answer_box
fi
if wait_for_exit "$app" 30; then
  [ "$status" -eq 1 ] || fail "(a) exit code $status, expected 1"
else
  fail "(a) the program did not end after the box was answered"
fi
[ -e "$work/empty/banco.db" ] && fail "(a) the program created banco.db"

# (b) A ready banco.db: the main window, closed by the user, exit code 0.
if [ ! -x "$banco_tool" ]; then
  echo "SKIP (b): $banco_tool is not built"
elif ! command -v sqlite3 >/dev/null; then
  echo "SKIP (b): sqlite3 is not installed"
else
  mkdir "$work/ready"
  if ! "$banco_tool" create "$work/ready/banco.db"; then
    fail "(b) ardelo-banco could not create banco.db"
  else
    sqlite3 "$work/ready/banco.db" <<'SQL'
INSERT INTO Contatos (ID, Nome, Telefone, TelefoneComercial, Celular, Email) VALUES
  (1, 'Ana Souza', '3333-1111', '3333-2222', '99999-1111', 'ana@exemplo.com.br'),
  (2, 'Bruno Lima', '3333-4444', NULL, '99999-2222', NULL),
  (3, 'Célia Prado', NULL, NULL, NULL, 'celia@exemplo.com.br');
SQL
    (cd "$work/ready" && exec "$ardelo") &
    app=$!
    started+=("$app")
    main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ardelo$' | head -n 1)
    if [ -z "$main" ]; then
      fail "(b) no window titled \"Ardelo\" appeared"
    else
      [ -n "$(xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null)" ] &&
        fail "(b) an \"Application Error\" box appeared"
      "$xclose" "$main" || fail "(b) could not ask the window to close"
    fi
    if wait_for_exit "$app" 30; then
      [ "$status" -eq 0 ] || fail "(b) exit code $status, expected 0"
    else
      fail "(b) the program did not end after its window was closed"
    fi
  fi
fi

finish
