#!/usr/bin/env bash
# The real Ardelo under a window manager (openbox on a private Xvfb server),
# as a user meets it:
#  - the main window's outer frame (caption and borders included, from the
#    _NET_FRAME_EXTENTS openbox reports) is 634 x 423 at 341, 211;
#  - the about window is centred by its outer size;
#  - the about window and the "Atenção!" question ask for a dialog's frame:
#    dialog type, no minimise or maximise in their Motif hints, and openbox
#    offers no maximise (openbox keeps minimise on every window by design);
#  - the question is owned by the main window (WM_TRANSIENT_FOR): minimising
#    it takes the main window down with it, never the box alone, and
#    bringing the main window back brings the box back over it;
#  - N and Alt+S answer the question;
#  - the import's summary box is wide enough for openbox to show its title
#    whole (the label openbox gives it holds the title in openbox's font);
#  - on screens scaled for high density (QT_SCALE_FACTOR=2, Xft.dpi 144 and
#    192) the window grows by the factor and stays inside the screen.
# Usage: window_manager.sh ARDELO ARDELO-BANCO
ardelo=$1
banco_tool=$2
source "$(dirname "$0")/preamble.sh" Xvfb openbox xdotool xprop xwininfo xrdb xdpyinfo sqlite3

book="$work/book"
new_book "$book/banco.db" "$banco_tool" "INSERT INTO Contatos (Nome, Telefone) VALUES
  ('Ana Souza', '3333-1111'), ('Bruno Lima', '3333-4444'), ('Célia Prado', '3322-1010');"
contacts() { sqlite3 -cmd '.timeout 20000' "$book/banco.db" "SELECT count(*) FROM Contatos"; }
contacts_are() { [ "$(contacts)" = "$1" ]; }

# The outer frame of window $1 as "x y width height", from its client area
# and the frame extents the window manager reports (none: no frame).
outer_frame() {
  local id=$1 x y w h l=0 r=0 t=0 b=0 extents
  read -r x y w h < <(xwininfo -id "$id" | awk '
    /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
  extents=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ',')
  [ -n "$extents" ] && read -r l r t b <<<"$extents"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Whether window $1's outer frame is within $3 pixels of $2 ("x y width
# height"); leaves the one measured in `frame`.
frame_is() {
  frame=$(outer_frame "$1")
  awk -v a="$frame" -v e="$2" -v t="$3" 'BEGIN {
    split(a, x, " "); split(e, y, " ");
    for (k = 1; k <= 4; k++) { d = x[k] - y[k]; if (d < -t || d > t) exit 1 } }'
}

# Waits for window $1's outer frame to be within $3 pixels of $2: the window
# manager frames and places a window a moment after it is mapped, and the
# program places it again once the frame is known.
wait_for_frame() {
  wait_until 30 frame_is "$@"
}

has_frame_extents() {
  xprop -id "$1" _NET_FRAME_EXTENTS | grep -q '= '
}

shown() {  # a visible window whose title matches $1
  [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]
}

not_shown() {
  ! shown "$1"
}

# The child of the root that holds window $1, as X names the window under
# the pointer: the frame the window manager put around it (openbox frames a
# window before it maps it).
top_level() {
  local id=$1 parent root
  root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
  while parent=$(xwininfo -id "$id" -tree | awk '/Parent window id:/ { print $4 }') &&
        [ -n "$parent" ] && [ "$((parent))" != "$((root))" ]; do
    id=$parent
  done
  echo "$((id))"
}

# Whether the pointer, moved to $1, $2 in the main window's client area, is
# over the main window: no other window (nor a frame the window manager has
# not taken down yet) stands there.
pointer_over_main() {
  local X Y SCREEN WINDOW
  xdotool mousemove --window "$main" "$1" "$2"
  eval "$(xdotool getmouselocation --shell)"
  [ "$WINDOW" = "$main_top_level" ]
}

# Clicks $1, $2 in the main window's client area once nothing stands over it.
click_main() {
  wait_until 30 pointer_over_main "$1" "$2" || return 1
  xdotool click 1
}

# Checks that window $1 ($2 names it) asks for a dialog's frame.
expect_dialog_frame() {
  local id=$1 what=$2
  xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' ||
    fail "$what is not a dialog window"
  # _MOTIF_WM_HINTS: flags, functions, decorations; minimise is 0x8 among
  # the functions and 0x20 among the decorations, maximise 0x10 and 0x40.
  local hints
  hints=$(xprop -id "$id" _MOTIF_WM_HINTS | sed -n 's/.*= //p' | tr -d ',')
  read -r _ functions decorations _ <<<"$hints"
  if [ -z "${decorations:-}" ]; then
    fail "$what has no Motif hints"
  else
    (( (functions & 0x19) == 0 && (decorations & 0x61) == 0 )) ||
      fail "$what asks for minimise or maximise (Motif hints $hints)"
  fi
  xprop -id "$id" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE && fail "openbox offers to maximise $what"
}

# The state the window manager gives window $1 (Normal, Iconic).
window_state() {
  xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'
}
state_is() { [ "$(window_state "$1")" = "$2" ]; }

# Checks that box $1 ($2 names it) belongs to the main window: minimising it
# (from its title bar's button, which openbox keeps on every dialog) takes
# the main window with it, and showing the main window again brings both.
expect_minimised_with_main() {
  local id=$1 what=$2
  [ "$(xprop -id "$id" WM_TRANSIENT_FOR | sed -n 's/.*# //p')" = "$(printf '0x%x' "$main")" ] ||
    fail "$what is not owned by the main window ($(xprop -id "$id" WM_TRANSIENT_FOR))"
  xdotool windowminimize "$id"
  wait_until 30 state_is "$id" Iconic || { fail "$what could not be minimised"; return; }
  state_is "$main" Iconic || fail "minimising $what left the main window, blocked, on the screen"
  xdotool windowactivate "$main" 2>/dev/null
  wait_until 30 state_is "$id" Normal || fail "$what did not come back with the main window"
  state_is "$main" Normal || fail "the main window did not come back"
}

# Checks that openbox shows window $1's title $2 whole: the label it gives
# the title in the title bar (the widest low window of the frame's
# elements) is at least as wide as the title in openbox's font (its theme's
# default, sans bold 8 points, at the screen's resolution).
expect_title_fits() {
  local id=$1 title=$2 frame font dpi needed label=0 element
  frame=$(top_level "$id")
  font=$(fc-match -f '%{file}' 'sans:bold' 2>/dev/null)
  dpi=$(xdpyinfo | awk '/resolution:/ { split($2, r, "x"); print r[1]; exit }')
  needed=$(convert -font "$font" -pointsize 8 -density "${dpi:-96}" label:"$title" -format %w info: 2>/dev/null)
  if [ -z "$needed" ]; then
    echo "(the title's width in openbox's font could not be measured: not checked)"
    return
  fi
  for element in $(xwininfo -id "$frame" -tree | awk '/^     +0x/ { print $1 }'); do
    for element in $(xwininfo -id "$element" -tree | awk '/^     +0x/ { print $1 }'); do
      read -r w h viewable < <(xwininfo -id "$element" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 }
        /Map State:/ { v = $3 } END { print w, h, v }')
      [ "$viewable" = IsViewable ] && [ "$h" -lt 30 ] && [ "$w" -gt "$label" ] && label=$w
    done
  done
  [ "$label" -ge "$needed" ] || fail "openbox has $label pixels for the title \"$title\", which needs $needed"
}


start_ardelo() {  # environment assignments for the program, if any
  (cd "$book" && exec env -u QT_QPA_PLATFORM "$@" "$ardelo") >"$work/ardelo.log" 2>&1 &
  app=$!
  started+=("$app")
  main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ardelo$' | head -n 1)
  [ -n "$main" ] || { cat "$work/ardelo.log"; fail "no window titled \"Ardelo\" appeared"; return 1; }
  main_top_level=$(top_level "$main")
}

stop_desktop() {
  stop_started
  started=()
}

# ---- the designed places, 1280 x 1024, no scaling
start_desktop_with_openbox 1280x1024x24
if start_ardelo; then
  wait_for_frame "$main" "341 211 634 423" 0 || fail "main window's outer frame is $frame, expected 341 211 634 423"

  # The link "Sobre o Ardelo" (472, 360 in the client area) shows the about window.
  click_main 490 368 || fail "something stands over the link"
  about=$(timeout 30 xdotool search --sync --onlyvisible --name '^Sobre o Ardelo$' | head -n 1)
  if [ -z "$about" ]; then
    fail "the link did not show the about window"
  else
    # Its outer size once openbox has framed it (a frame of none fails below).
    wait_until 30 has_frame_extents "$about"
    read -r _ _ aw ah < <(outer_frame "$about")
    centred="$(((1280 - aw) / 2)) $(((1024 - ah) / 2)) $aw $ah"
    wait_for_frame "$about" "$centred" 0 || fail "about window's outer frame is $frame, expected $centred (centred)"
    [ "$aw $ah" != "298 213" ] || fail "the about window has no frame under openbox"
    expect_dialog_frame "$about" "the about window"
    xdotool windowactivate --sync "$about" key Return
    wait_until 30 not_shown '^Sobre o Ardelo$' || fail "Enter did not hide the about window"
  fi

  # "Excluir" (176, 328) asks "Atenção!"; N answers no, Alt+S yes. The
  # about window stood over it: the click waits until its frame is gone too.
  for answer in n alt+s; do
    if ! click_main 200 340; then
      fail "something stands over \"Excluir\""
      break
    fi
    box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Atenção!$' | head -n 1)
    if [ -z "$box" ]; then
      fail "\"Excluir\" asked nothing"
      break
    fi
    if [ "$answer" = n ]; then
      expect_dialog_frame "$box" "the \"Atenção!\" question"
      expect_minimised_with_main "$box" "the \"Atenção!\" question"
    else
      # A new question means the program is done with the answer N.
      contacts_are 3 || fail "N deleted the contact"
    fi
    xdotool windowactivate --sync "$box" key "$answer"
    wait_until 30 not_shown '^Atenção!$' || fail "$answer did not answer the question"
    if [ "$answer" = alt+s ]; then
      wait_until 30 contacts_are 2 || fail "Alt+S did not delete the contact ($(contacts) left)"
    fi
  done

  # An import through the list's menu and the file dialog; its summary's
  # title must fit the title bar.
  printf 'BEGIN:VCARD\r\nFN:Dora Reis\r\nEND:VCARD\r\n' >"$work/dora.vcf"
  xdotool windowactivate --sync "$main" key --delay 80 F6 shift+F10 Down Return
  chooser=$(timeout 30 xdotool search --sync --onlyvisible --name '^Importar contatos$' | head -n 1)
  if [ -z "$chooser" ]; then
    fail "the list's menu showed no file dialog"
  else
    xdotool windowactivate --sync "$chooser" type --delay 20 "$work/dora.vcf"
    xdotool key Return
    summary_shown() {
      summary=$(xdotool search --onlyvisible --name '^Importar contatos$' 2>/dev/null | grep -vx "$chooser" | head -n 1)
      [ -n "$summary" ]
    }
    if ! wait_until 30 summary_shown; then
      fail "the import showed no summary"
    else
      wait_until 30 has_frame_extents "$summary"
      expect_title_fits "$summary" "Importar contatos"
      xdotool windowactivate --sync "$summary" key Return
      wait_until 30 contacts_are 3 || fail "the import left $(contacts) contacts"
    fi
  fi
fi
stop_desktop

# ---- screens scaled for high density: the window grows by the factor and
# keeps its designed place when it fits the screen's logical area.
#   screen      resources     environment        logical area   outer frame (logical)
cases=(
  "1920x1080x24|             |QT_SCALE_FACTOR=2|2  |326 117 634 423"
  "1920x1200x24|Xft.dpi: 144 |                 |1.5|341 211 634 423"
  "1920x1200x24|Xft.dpi: 192 |                 |2  |326 177 634 423"
)
for case in "${cases[@]}"; do
  IFS='|' read -r screen resources environment factor logical <<<"$case"
  resources=$(echo "$resources" | sed 's/ *$//')
  environment=$(echo "$environment" | tr -d ' ')
  start_desktop_with_openbox "$screen" "$resources"
  if start_ardelo ${environment:+"$environment"}; then
    expected=$(awk -v f="$factor" -v r="$logical" 'BEGIN { split(r, v, " ");
      printf "%d %d %d %d", v[1] * f, v[2] * f, v[3] * f, v[4] * f }')
    if wait_for_frame "$main" "$expected" 3; then
      echo "($screen ${resources:-$environment}) outer frame $frame"
    else
      fail "($screen ${resources:-$environment}) outer frame $frame, expected about $expected"
    fi
  fi
  stop_desktop
done

finish
