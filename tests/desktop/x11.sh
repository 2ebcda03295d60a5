# Shell helpers for the desktop and end-to-end tests, sourced by
# preamble.sh, which defines `work` (a temporary folder) and the array
# `started`, the processes the script started, which its clean-up stops.

# Runs the command after $1 until it succeeds, for up to $1 seconds of the
# clock (not of attempts: a loaded machine makes each attempt slower);
# returns 1 when it never did.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# Waits up to $2 seconds for process $1 to end; sets `status` to its exit
# code, or returns 1 when it is still running.
wait_for_exit() {
  wait_until "$2" has_ended "$1" || return 1
  wait "$1"
  status=$?
}

has_ended() {
  ! kill -0 "$1" 2>/dev/null
}

# Our own X server on the first free display from :90 on (exported as
# DISPLAY). Xvfb writes the display number to -displayfd once it accepts
# clients; -noreset keeps X resources (xrdb) when the last client leaves.
# $1: the screen, 1280x1024x24 unless given.
start_x_server() {
  local screen=${1:-1280x1024x24}
  for ((n = 90; n < 190; n++)); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    local ready="$work/display$n"
    : >"$ready"
    Xvfb ":$n" -noreset -screen 0 "$screen" -nolisten tcp -displayfd 3 3>"$ready" 2>"$work/xvfb$n.log" &
    local pid=$!
    wait_until 30 accepts_clients_or_ended "$ready" "$pid"
    if [ -s "$ready" ]; then
      started+=("$pid")
      export DISPLAY=":$n"
      return 0
    fi
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  return 1
}

# Whether the X server $2 wrote its display to $1, or ended (it lost the
# race for this display to another server).
accepts_clients_or_ended() {
  [ -s "$1" ] || has_ended "$2"
}

# Stops every process in `started`, newest first.
stop_started() {
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2>/dev/null
  done
}

# Ends the script as skipped (exit 77) when one of the commands is missing.
require_tools() {
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed"
      exit 77
    fi
  done
}

window_manager_runs() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# openbox on our X server, once it manages windows; its log goes to $work.
start_openbox() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  started+=($!)
  wait_until 30 window_manager_runs
}
