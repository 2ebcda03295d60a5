# Shell helpers for the desktop tests, sourced by the scripts beside it.
# The caller defines `work` (a temporary folder) and the array `started`,
# the processes it started, which its clean-up stops.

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

# Stops every process in `started`, newest first.
stop_started() {
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do
    kill "${started[i]}" 2>/dev/null
  done
  for pid in "${started[@]}"; do
    wait "$pid" 2>/dev/null
  done
}
