#!/usr/bin/env bash
# tests/manual/ardour/lost-connection.sh BUILD_DIR [DISPLAY]
#
# The editor's X connection lost while Ardour 7 lives on: the editor's view killed with
# `xkill -id`, so that the X server drops the editor's connection alone. Ardour runs as for
# editor-cost.sh (home.sh) on DISPLAY (default :96), on a session of
# tests/hosts/ardour-session.lua, once with the VST 3 and once with the VST 2. For each, the
# editor is opened from the mixer strip and pictured (xwd), its view killed, and 3 s later
# Ardour must still run. Then the editor's window is closed and a new editor opened: Ardour keeps
# a closed editor's window hidden and shows it again as it was, so the strip's context menu first
# opens the generic controls in its place (Ardour drops the plug-in's own editor for them), and a
# double click on the plug-in opens a new one, which must show exactly what the first one showed. One line per format with its
# verdict; the exit status is 1 if one fails.
# Needs: ardour, xvfb, xdotool, openbox, x11-utils (xkill, xwininfo), x11-apps (xwd),
# imagemagick.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
hosts=$(cd "$here/../../hosts" && pwd)
. "$here/home.sh"
export DISPLAY=${2:-:96}
ardour_home "$1"
out=$HOME/lost-connection
rm -rf "$out"
mkdir -p "$out"
failed=0

# close_editor: the editor's window closed with openbox's close button (Ardour hides it).
close_editor() {
  local x y w
  eval "$(xwininfo -id "$editor" | awk '/Absolute upper-left X/ { print "x=" $NF }
    /Absolute upper-left Y/ { print "y=" $NF } /Width/ { print "w=" $NF }')"
  xdotool mousemove $((x + w - 11)) $((y - 11)) click 1
  sleep 1
}
# edit_generic: "Edit with generic controls..." from the plug-in's context menu in the strip (as
# Ardour 7.3 places it on this screen); the window that opens is moved off the strip.
edit_generic() {
  xdotool mousemove $((X + 336)) $((Y + 167)) click 3
  sleep 1
  click 435 211
  sleep 2
  local generic
  generic=$(xdotool search --onlyvisible --name "^Piano: Quarve Tinelo" | head -1)
  xdotool windowmove "$generic" 900 50
  sleep 1
}

verdict() { # verdict FORMAT LINE [FAIL]
  printf '%-5s %s %s\n' "$1" "$2" "$([ -z "${3:-}" ] && echo ok || echo FAIL)"
  [ -z "${3:-}" ] || failed=$((failed + 1))
}

run() { # run vst3|vst2
  local format=$1 session=$HOME/lost-$1
  rm -rf "$session"
  SESS=$session PTYPE=$([ "$format" = vst3 ] && echo 7 || echo 4) \
    ardour7-lua "$hosts/ardour-session.lua" >/dev/null
  ardour_start "$session/s.ardour"
  show_editor
  find_view
  xwd -silent -id "$view" >"$out/$format-first.xwd"
  xkill -id "$view" >/dev/null
  sleep 3
  if ! kill -0 "$ardour" 2>/dev/null; then
    local status=0
    wait "$ardour" || status=$?
    cp "$HOME/ardour.log" "$out/$format-ardour.log"
    verdict "$format" "Ardour ended (status $status) after the kill: $(grep -m1 -E 'IO error' \
      "$out/$format-ardour.log" || tail -1 "$out/$format-ardour.log")" fail
    ardour_stop
    return
  fi
  close_editor
  edit_generic
  open_editor
  find_editor
  sleep 1
  find_view
  xwd -silent -id "$view" >"$out/$format-new.xwd"
  local off
  off=$(compare -metric AE "xwd:$out/$format-first.xwd" "xwd:$out/$format-new.xwd" null: 2>&1) ||
    true
  cp "$HOME/ardour.log" "$out/$format-ardour.log"
  if ! kill -0 "$ardour" 2>/dev/null; then
    verdict "$format" "Ardour ran on after the kill, and ended with the new editor" fail
  elif [ "$off" != 0 ]; then
    verdict "$format" "Ardour ran on after the kill; the new editor is $off pixels off the first" \
      fail
  else
    verdict "$format" "Ardour ran on after the kill; the new editor shows what the first showed"
  fi
  ardour_stop
}

run vst3
run vst2
echo "$((2 - failed)) passed, $failed failed"
[ "$failed" = 0 ]
