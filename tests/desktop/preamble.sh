# The start every desktop and end-to-end test script shares, sourced first
# with the commands the script needs (at least one: without arguments,
# `source` would hand over the script's own):
#   source "$(dirname "$0")/preamble.sh" Xvfb xdotool ...
# It ends the script as skipped (exit 77) when one of them is missing; sets
# strict mode; makes the temporary folder `work` and the list `started` of
# the processes the script starts: when the script ends they are stopped
# (newest first), then the script's own `at_exit` runs when it defines one,
# then the folder goes. Brings in x11.sh and counts failures for `finish`.

set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/x11.sh"
require_tools "$@"

work=$(mktemp -d)
started=()
trap 'stop_started; if declare -F at_exit >/dev/null; then at_exit; fi; rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the script: PASS (exit 0) when nothing failed, otherwise exit 1
# after showing the files given (the program's output, say).
finish() {
  if [ "$failures" -ne 0 ]; then
    local file
    for file in "$@"; do
      [ -f "$file" ] && cat "$file"
    done
    exit 1
  fi
  echo "PASS"
  exit 0
}

# Our own X server (the screen $1, 1280x1024x24 unless given; X resources
# $2 merged, such as "Xft.dpi: 144") with openbox managing its windows; ends
# the script when either does not start.
start_desktop_with_openbox() {
  start_x_server "${1:-1280x1024x24}" || { echo "FAIL: could not start Xvfb"; exit 1; }
  [ -z "${2:-}" ] || echo "$2" | xrdb -nocpp -merge
  start_openbox || { echo "FAIL: openbox did not start"; exit 1; }
}

# A new phone book at $1, made by the command $2, with the SQL $3 run on it
# (contacts to start with); ends the script when it cannot be made.
new_book() {
  mkdir -p "$(dirname "$1")"
  "$2" create "$1" >/dev/null || { echo "FAIL: ardelo-banco create $1"; exit 1; }
  [ -z "${3:-}" ] || sqlite3 "$1" "$3" || { echo "FAIL: could not fill $1"; exit 1; }
}
