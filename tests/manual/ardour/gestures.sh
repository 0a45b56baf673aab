#!/usr/bin/env bash
# tests/manual/ardour/gestures.sh BUILD_DIR [DISPLAY]
#
# The editor's edit gestures as Ardour 7 hears them: check 3 of tests/hosts/README.md, driven.
# Ardour runs as for editor-cost.sh (home.sh), on DISPLAY (default :98), on a session of
# tests/hosts/ardour-session.lua, with gdb attached (host-edits.py: every begin, perform and end
# edit, timed). Each case clears Decay's automation and rolls in Touch mode
# (tests/hosts/ardour-touch-start.lua, pasted into Ardour's scripting window), works the Decay
# slider with xdotool, then stops and counts the points recorded (ardour-touch-read.lua):
#   VST 3  drag        press on the slider, six moves, release
#          wheel       five wheel turns 120 ms apart, then a wait
#          drag-hide   press, four moves, then the window closed with Alt+F4 (Ardour hides it),
#                      the button let go a second later
#          wheel-hide  one wheel turn and the window's close button at once; reopened 1.5 s later
#   VST 2  drag, wheel in Touch mode (Ardour is told of no gestures), drag in Write mode
# gestures.py then prints one line per case and its verdict; the exit status is 1 if one fails.
# Needs: ardour, xvfb, xdotool, openbox, gdb (with its Python), xclip, x11-utils.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
hosts=$(cd "$here/../../hosts" && pwd)
. "$here/home.sh"
export DISPLAY=${2:-:98}
ardour_home "$1"
out=$HOME/gestures
rm -rf "$out"
mkdir -p "$out"
timeline=$out/timeline # mark (home.sh) adds to it

cat >"$out/value.lua" <<'EOF'
local plugin = Session:route_by_name("Piano"):nth_plugin(0)
print("value", (ARDOUR.LuaAPI.get_processor_param(plugin, 0, true)))
EOF
cat >"$out/points.lua" <<'EOF'
local _, list = ARDOUR.LuaAPI.plugin_automation(Session:route_by_name("Piano"):nth_plugin(0), 0)
for e in list:events():iter() do print("point", e.when:samples(), e.value) end
EOF

# find_thumb VALUE: the Decay slider's thumb on the screen, from the plug-in's own view and
# Decay's value: the thumb stands 193 pixels down the view at 0, 93 at 1.
find_thumb() {
  find_view
  thumb_x=$((vx + 268))
  slider_middle=$((vy + 143))
  thumb_y=$((vy + $(awk -v v="$1" 'BEGIN { printf "%d", 193 - 100 * v + 0.5 }')))
}

# case_begin NAME MODE: Decay's automation cleared, in MODE (Touch, Write), rolling.
case_begin() {
  mark begin "$1"
  sed "s/AutoState.Touch/AutoState.$2/" "$hosts/ardour-touch-start.lua" >"$out/start.lua"
  lua "$out/start.lua"
  sleep 1
  lua "$out/value.lua"
  local value
  value=$(lua_answer value)
  find_thumb "$value"
  xdotool mousemove "$thumb_x" "$thumb_y"
  sleep 0.3
}
# case_end NAME: stops, counts Decay's points.
case_end() {
  xdotool mousemove 1500 950
  lua "$hosts/ardour-touch-read.lua"
  local points
  points=$(lua_answer Decay)
  mark points "$points"
  lua "$out/points.lua" # to lua.log, for a look
  mark end "$1"
}
press_and_move() { # press_and_move MOVES: on the thumb, then 8 pixels a move, 100 ms apart,
  # towards the far end
  mark moves "$1"
  xdotool mousedown 1
  sleep 0.2
  local i step=8
  [ "$thumb_y" -lt "$slider_middle" ] || step=-8
  for i in $(seq "$1"); do
    xdotool mousemove "$thumb_x" $((thumb_y + step * i))
    sleep 0.1
  done
  sleep 0.2
}
wheel() { # wheel TURNS: down, 120 ms apart
  local i
  for i in $(seq "$1"); do
    xdotool click 5
    sleep 0.12
  done
}

run() { # run vst3|vst2
  local format=$1 session=$HOME/gestures-$1
  rm -rf "$session"
  SESS=$session PTYPE=$([ "$format" = vst3 ] && echo 7 || echo 4) \
    ardour7-lua "$hosts/ardour-session.lua" >/dev/null
  ardour_start "$session/s.ardour"
  watch_edits "$out/$format-gdb.log"
  open_scripting
  show_editor
  # What it looks like, should a click miss (imagemagick).
  ! command -v import >/dev/null || import -window root "$out/$format.png"

  if [ "$format" = vst3 ]; then
    case_begin vst3-drag Touch
    press_and_move 6
    mark release
    xdotool mouseup 1
    sleep 1.5
    case_end vst3-drag

    case_begin vst3-wheel Touch
    wheel 5
    mark turns 5
    sleep 1.5
    case_end vst3-wheel

    case_begin vst3-drag-hide Touch
    press_and_move 4
    mark close
    xdotool windowactivate --sync "$editor" key alt+F4 # openbox closes; Ardour hides it
    mark closed
    sleep 1
    editor_hidden && mark hidden yes || mark hidden no
    mark release
    xdotool mouseup 1
    sleep 1
    case_end vst3-drag-hide
    open_editor
    find_editor
    sleep 1

    case_begin vst3-wheel-hide Touch
    local x y w
    eval "$(xwininfo -id "$editor" | awk '/Absolute upper-left X/ { print "x=" $NF }
      /Absolute upper-left Y/ { print "y=" $NF } /Width/ { print "w=" $NF }')"
    xdotool click 5
    mark close
    xdotool mousemove $((x + w - 11)) $((y - 11)) click 1 # openbox's close button
    mark closed
    sleep 1.5
    editor_hidden && mark hidden yes || mark hidden no
    mark reopen
    open_editor
    find_editor
    sleep 2
    case_end vst3-wheel-hide
  else
    case_begin vst2-drag Touch
    press_and_move 6
    mark release
    xdotool mouseup 1
    sleep 1.5
    case_end vst2-drag

    case_begin vst2-wheel Touch
    wheel 5
    mark turns 5
    sleep 1.5
    case_end vst2-wheel

    case_begin vst2-drag-write Write
    press_and_move 6
    mark release
    xdotool mouseup 1
    sleep 1.5
    case_end vst2-drag-write
  fi
  kill -0 "$ardour" 2>/dev/null || echo "Ardour ended: see $out/$format-gdb.log, $HOME/ardour.log"
  ardour_stop
  wait "$watcher" || true
  grep -E '^[0-9]+\.[0-9]+ ' "$out/$format-gdb.log" >>"$timeline" || true
}

run vst3
run vst2
python3 "$here/gestures.py" "$timeline"
