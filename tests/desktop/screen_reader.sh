#!/usr/bin/env bash
# The real Ardelo read through AT-SPI as a screen reader reads it, on a
# private session bus and accessibility bus, under openbox on a private Xvfb
# server (screen_reader.py says what is checked).
# Usage: screen_reader.sh ARDELO ARDELO-BANCO
ardelo=$1
banco_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
bus_launcher=/usr/libexec/at-spi-bus-launcher

# Everything runs on a session bus of its own: the script starts again
# there before it makes anything.
if [ -z "${ARDELO_PRIVATE_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec env ARDELO_PRIVATE_BUS=1 dbus-run-session -- bash "$0" "$@"
fi
source "$here/preamble.sh" Xvfb openbox xdotool sqlite3 dbus-run-session dbus-send "$bus_launcher"
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
  echo "SKIP: python3-pyatspi is not installed"
  exit 77
fi

book="$work/book"
new_book "$book/banco.db" "$banco_tool" "INSERT INTO Contatos (Nome, Telefone) VALUES
  ('Célia Prado', '3322-1010'), ('Ana Souza', '3333-1111'), ('Bruno Lima', '3333-4444');"

start_desktop_with_openbox

# The accessibility bus, as a desktop session starts it.
"$bus_launcher" --launch-immediately >"$work/bus.log" 2>&1 &
started+=($!)
accessibility_bus_runs() {
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1
}
if ! wait_until 30 accessibility_bus_runs; then
  echo "SKIP: the AT-SPI bus did not start ($(head -c 300 "$work/bus.log"))"
  exit 77
fi

(cd "$book" && exec env -u QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$ardelo") \
  >"$work/ardelo.log" 2>&1 &
started+=($!)
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ardelo$' | head -n 1)
if [ -z "$main" ]; then
  cat "$work/ardelo.log"
  echo "FAIL: no window titled \"Ardelo\" appeared"
  exit 1
fi

timeout 150 /usr/bin/python3 "$here/screen_reader.py" "$main" || fail "what a screen reader reads (above)"
finish "$work/ardelo.log"
