#!/usr/bin/env bash
# Starts the real Ardelo on a private Xvfb server, from a temporary folder:
#  (a) without banco.db only the "Application Error" box appears; answering
#      it ends the program with exit code 1;
#  (b) on a ready banco.db the window "Ardelo" appears; closing it ends the
#      program with exit code 0.
# Usage: startup.sh ARDELO ARDELO-BANCO ARDELO-XCLOSE
set -uo pipefail

ardelo=$1
banco_tool=$2
xclose=$3

for tool in Xvfb xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed"
    exit 77
  fi
done

work=$(mktemp -d)
started=()  # every process this script started
cleanup() {
  for pid in "${started[@]}"; do
    kill "$pid" 2>/dev/null
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits up to $2 seconds for process $1 to end; sets `status` to its exit
# code, or returns 1 when it is still running.
wait_for_exit() {
  local pid=$1 limit=$(( $2 * 10 ))
  for ((i = 0; i < limit; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Our own X server on the first free display from :90 on. Xvfb writes the
# display number to -displayfd once it accepts clients.
start_x_server() {
  for ((n = 90; n < 190; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    local ready="$work/display$n"
    : >"$ready"
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -displayfd 3 3>"$ready" 2>"$work/xvfb$n.log" &
    local pid=$!
    for ((i = 0; i < 100; i++)); do
      if [ -s "$ready" ]; then
        started+=("$pid")
        export DISPLAY=":$n"
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break  # lost the race for this display
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  return 1
}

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
box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Application Error$' | head -n 1)
if [ -z "$box" ]; then
  fail "(a) no \"Application Error\" window appeared"
else
  if [ -n "$(xdotool search --onlyvisible --name '^Ardelo$' 2>/dev/null)" ]; then
    fail "(a) the main window was shown beside the failure box"
  fi
  # Without a window manager the box gets the focus only when asked; keep
  # pressing Return (its OK button) until the program is gone.
  for ((try = 0; try < 20; try++)); do
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return 2>/dev/null
    wait_for_exit "$app" 1 && break
  done
fi
if wait_for_exit "$app" 10; then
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
    main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ardelo$' | head -n 1)
    if [ -z "$main" ]; then
      fail "(b) no window titled \"Ardelo\" appeared"
    else
      [ -n "$(xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null)" ] &&
        fail "(b) an \"Application Error\" box appeared"
      "$xclose" "$main" || fail "(b) could not ask the window to close"
    fi
    if wait_for_exit "$app" 10; then
      [ "$status" -eq 0 ] || fail "(b) exit code $status, expected 0"
    else
      fail "(b) the program did not end after its window was closed"
    fi
  fi
fi

if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "PASS"
