#!/usr/bin/env bash
# tests/manual/ardour/session-checks.sh BUILD_DIR [DISPLAY]
#
# What a musician meets in Ardour 7 beyond the gestures: checks 5 to 8 of
# tests/hosts/README.md, driven. Ardour runs as for gestures.sh (home.sh) on DISPLAY (default
# :97), on a session of tests/hosts/ardour-session.lua (Decay 0.25, Volume 0.6), with gdb
# (host-edits.py) timing every edit Ardour hears. For the VST 3, then the VST 2:
#   reload     Decay and Volume dragged in the editor, the session saved (Ctrl+S), Ardour quit
#              (Ctrl+Q) and started again on it under gdb: the values Ardour reads (Lua) and
#              the sliders' thumbs (a screenshot) before and after; no edit while it loads
#   show       the editor closed (Ardour hides it), Decay set to 0.2 from Lua, the editor
#              reopened: the Decay thumb in the first pictures of the reopened editor
#   probe      a short drag after all this, which gdb must see (or it saw nothing at all)
# and for the VST 3 only:
#   bypass     a MIDI region of short notes (one a beat at 120 bpm, from 1 s to 15 s) plays
#              into a stereo audio track that records the instrument; the plug-in is switched
#              off at 5.35 s and on again at 9.35 s with the LED of its entry in the mixer strip
#              (Ardour sets the VST 3 Bypass parameter for it); the recording's notes
#   automation a drag in Touch mode, up and held, down and held (ardour-touch-start.lua), then
#              Decay in Play mode from the start: the Decay thumb in pictures of the editor
#              taken every 0.1 s during playback, against the points recorded
# session-checks.py then prints one line per case and its verdict; the exit status is 1 if one
# fails. Needs: ardour, xvfb, xdotool, openbox, gdb (with its Python), xclip, x11-utils,
# x11-apps (xwd), imagemagick.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
hosts=$(cd "$here/../../hosts" && pwd)
. "$here/home.sh"
export DISPLAY=${2:-:97}
ardour_home "$1"
out=$HOME/session-checks
rm -rf "$out"
mkdir -p "$out/frames"
timeline=$out/timeline # mark (home.sh) adds to it
judge="python3 $here/session-checks.py"

cat >"$out/values.lua" <<'EOF'
local plugin = Session:route_by_name("Piano"):nth_plugin(0)
print("values", ARDOUR.LuaAPI.get_processor_param(plugin, 0, true),
      ARDOUR.LuaAPI.get_processor_param(plugin, 5, true))
EOF
values() { # values: Decay and Volume as Ardour has them
  lua "$out/values.lua"
  awk '$1 == "values" { a = $2 " " $3 } END { print a }' "$out/lua.out"
}

# thumb_y VALUE: where a slider's thumb stands on the screen (the view's top plus 194.6 at 0,
# 91.6 at 1).
thumb_y() { awk -v v="$1" -v y="$vy" 'BEGIN { printf "%d", y + 194.6 - 103 * v + 0.5 }'; }
DECAY_X=268 VOLUME_X=458 # the sliders' middles, from the view's left
# drag X Y PIXELS MOVES [HOLD]: press at X, Y, MOVES moves of PIXELS / MOVES down (up if
# negative) 60 ms apart, HOLD seconds still, release.
drag() {
  local i
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  for i in $(seq "$4"); do
    xdotool mousemove "$1" $(($2 + $3 * i / $4))
    sleep 0.06
  done
  sleep "${5:-0.2}"
  xdotool mouseup 1
  sleep 0.5
}
# frames NAME SECONDS: pictures of the plug-in's view every 0.1 s or so for SECONDS, each named
# with the time it was taken. The first is taken before anything else: the show case judges how
# soon it came.
frames() {
  local end=""
  while :; do
    xwd -silent -id "$view" >"$out/frames/$1-$(date +%s.%3N).xwd" 2>/dev/null || true
    [ -n "$end" ] || end=$(awk -v s="$2" -v t="$(date +%s.%N)" 'BEGIN { printf "%.3f", t + s }')
    awk -v e="$end" -v t="$(date +%s.%N)" 'BEGIN { exit !(t < e) }' || break
    sleep 0.05
  done
}
# thumbs NAME: marks "thumb NAME TIME DECAY" for each of NAME's pictures.
thumbs() {
  local f t
  for f in "$out/frames/$1"-*.xwd; do
    t=$(basename "$f" .xwd)
    echo "${t#"$1"-} mark thumb $1 $($judge thumb "$f" 0 0 "$DECAY_X")" >>"$timeline"
  done
}

run() { # run vst3|vst2
  local format=$1 session=$HOME/checks-$1
  rm -rf "$session"
  SESS=$session PTYPE=$([ "$format" = vst3 ] && echo 7 || echo 4) \
    ardour7-lua "$hosts/ardour-session.lua" >/dev/null

  # reload: the drags, saved, quit.
  mark begin "$format-reload"
  ardour_start "$session/s.ardour"
  watch_edits "$out/$format-edit-gdb.log"
  open_scripting
  show_editor
  find_view
  read -r decay volume < <(values)
  drag $((vx + DECAY_X)) "$(thumb_y "$decay")" -40 8
  drag $((vx + VOLUME_X)) "$(thumb_y "$volume")" 30 6
  xdotool mousemove 1500 950
  sleep 1
  mark saved "$(values)"
  xwd -silent -id "$view" >"$out/$format-saved.xwd"
  mark saved-view "$($judge thumb "$out/$format-saved.xwd" 0 0 $DECAY_X $VOLUME_X)"
  local before
  before=$(stat -c %Y.%y "$session/s.ardour")
  xdotool windowactivate --sync "$main" key ctrl+s
  for _ in $(seq 20); do
    [ "$(stat -c %Y.%y "$session/s.ardour")" = "$before" ] || break
    sleep 0.5
  done
  sleep 1
  ardour_quit
  wait "$watcher" || true

  # Started again under gdb: what it loaded.
  mark start "$format"
  ardour_start "$session/s.ardour" "$out/$format-load-gdb.log"
  open_scripting
  mark loaded "$(values)"
  show_editor
  find_view
  xwd -silent -id "$view" >"$out/$format-loaded.xwd"
  ! command -v convert >/dev/null || convert "xwd:$out/$format-loaded.xwd" "$out/$format-loaded.png"
  mark loaded-view "$($judge thumb "$out/$format-loaded.xwd" 0 0 $DECAY_X $VOLUME_X)"
  mark end "$format-reload"

  # show: hidden, set from Lua, shown.
  mark begin "$format-show"
  local x y w
  eval "$(xwininfo -id "$editor" | awk '/Absolute upper-left X/ { print "x=" $NF }
    /Absolute upper-left Y/ { print "y=" $NF } /Width/ { print "w=" $NF }')"
  xdotool mousemove $((x + w - 11)) $((y - 11)) click 1 # openbox's close button
  sleep 1
  editor_hidden && mark hidden yes || mark hidden no
  echo 'ARDOUR.LuaAPI.set_processor_param(Session:route_by_name("Piano"):nth_plugin(0), 0, 0.2)' \
    >"$out/set.lua"
  lua "$out/set.lua"
  mark set "$(values)"
  sleep 1
  mark reopen
  open_editor
  find_editor
  mark shown
  find_view
  frames "$format-show" 1.5
  thumbs "$format-show"
  xdotool mousemove 1500 950
  mark end "$format-show"

  if [ "$format" = vst3 ]; then
    bypass
    automation
  fi

  # probe: gdb hears a drag.
  mark begin "$format-probe"
  find_view
  drag $((vx + DECAY_X)) "$(thumb_y "$(values | cut -d' ' -f1)")" -16 2
  xdotool mousemove 1500 950
  sleep 1
  mark end "$format-probe"

  kill -0 "$ardour" 2>/dev/null || echo "Ardour ended: see $out/$format-load-gdb.log"
  ardour_stop
  local log
  for log in "$out/$format-edit-gdb.log" "$out/$format-load-gdb.log"; do
    grep -E '^[0-9]+\.[0-9]+ ' "$log" | sed "s/ / $format /" >>"$timeline" || true
  done
}

bypass() {
  mark begin vst3-bypass
  $judge notes "$out/notes.mid"
  # The notes, as a region on the instrument's track; a stereo track "Rec" recording it.
  cat >"$out/bypass-setup.lua" <<EOF
local piano = Session:route_by_name("Piano")
local files = C.StringVector()
files:push_back("$out/notes.mid")
Editor:do_import(files, Editing.ImportDistinctFiles, Editing.ImportAsRegion,
    ARDOUR.SrcQuality.SrcBest, ARDOUR.MidiTrackNameSource.SMFTrackName,
    ARDOUR.MidiTempoMapDisposition.SMFTempoIgnore, Temporal.timepos_t(0), ARDOUR.PluginInfo(),
    ARDOUR.Track(), false)
local whole
for _, r in ARDOUR.RegionFactory.regions():iter() do
  if r:name() == "notes" or r:name():find("^notes%-") then whole = r end
end
piano:to_track():playlist():add_region(ARDOUR.RegionFactory.clone_region(whole, true, false),
    Temporal.timepos_t(0), 1, false)
local rec = Session:new_audio_track(2, 2, nil, 1, "Rec", ARDOUR.PresentationInfo.max_order,
    ARDOUR.TrackMode.Normal, true):front()
rec:input():disconnect_all(nil)
rec:input():audio(0):connect(piano:output():audio(0):name())
rec:input():audio(1):connect(piano:output():audio(1):name())
rec:to_track():rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
print("regions", piano:to_track():playlist():n_regions())
EOF
  lua "$out/bypass-setup.lua"
  xdotool windowmove "$editor" 700 50 # off the strip
  sleep 1
  [ "$(lua_answer regions)" = 1 ] || { echo "no region of notes (see $out/lua.out)"; exit 1; }
  cat >"$out/record.lua" <<'EOF'
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop,
    ARDOUR.TransportRequestSource.TRS_UI)
Session:maybe_enable_record(false)
Editor:access_action("Transport", "ToggleRoll")
EOF
  cat >"$out/bypass-read.lua" <<'EOF'
print("bypass", (ARDOUR.LuaAPI.get_processor_param(Session:route_by_name("Piano"):nth_plugin(0),
    13, true)))
EOF
  # The plug-in's LED in the strip: Ardour sets Bypass (the VST 3's last parameter) with it.
  local roll
  roll=$(date +%s.%N)
  lua "$out/record.lua"
  at() { sleep "$(awk -v r="$roll" -v s="$1" -v t="$(date +%s.%N)" \
    'BEGIN { d = r + 0.5 + s - t; print (d > 0 ? d : 0) }')"; } # the roll ~0.5 s after the paste
  at 5.35
  mark led off
  click 289 167
  at 9.35
  mark led on
  click 289 167
  at 18
  echo 'Editor:access_action("Transport", "ToggleRoll")' >"$out/stop.lua"
  lua "$out/stop.lua"
  sleep 2
  lua "$out/bypass-read.lua"
  mark bypass-after "$(lua_answer bypass)"
  echo 'Session:route_by_name("Rec"):to_track():rec_enable_control():set_value(0,
    PBD.GroupControlDisposition.NoGroup)' >"$out/disarm.lua"
  lua "$out/disarm.lua"
  local take
  take=$(find "$HOME/checks-vst3/interchange" -name '*Rec*%L.wav' | head -1)
  [ -n "$take" ] || { echo "nothing recorded"; exit 1; }
  cp "$take" "$out/bypass-L.wav"
  cp "${take%\%L.wav}%R.wav" "$out/bypass-R.wav"
  mark end vst3-bypass
}

automation() {
  mark begin vst3-automation
  lua "$hosts/ardour-touch-start.lua"
  sleep 1
  find_view
  local decay
  decay=$(values | cut -d' ' -f1)
  # Up 30 pixels (0.29) and held 1.5 s, down 60 and held 1.5 s.
  local x=$((vx + DECAY_X)) y
  y=$(thumb_y "$decay")
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.2
  local i
  for i in 1 2 3 4 5; do xdotool mousemove "$x" $((y - 6 * i)); sleep 0.1; done
  sleep 1.5
  for i in 1 2 3 4 5 6; do xdotool mousemove "$x" $((y - 30 + 10 * i)); sleep 0.1; done
  sleep 1.5
  xdotool mouseup 1
  sleep 1
  xdotool mousemove 1500 950
  lua "$hosts/ardour-touch-read.lua"
  mark points "$(lua_answer Decay)"
  cat >"$out/play.lua" <<'EOF'
local plugin = Session:route_by_name("Piano"):nth_plugin(0)
local _, list = ARDOUR.LuaAPI.plugin_automation(plugin, 0)
for e in list:events():iter() do print("point", e.when:samples(), e.value) end
plugin:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
    :set_automation_state(ARDOUR.AutoState.Play)
Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop,
    ARDOUR.TransportRequestSource.TRS_UI)
Editor:access_action("Transport", "ToggleRoll")
EOF
  mark play
  lua "$out/play.lua"
  awk '$1 == "point" { print $2, $3 }' "$out/lua.out" >"$out/points"
  local seconds
  seconds=$(awk '$1 < 1e12 { s = $1 / 48000 } END { printf "%.1f", s + 1 }' "$out/points")
  frames vst3-automation "$seconds"
  lua "$out/stop.lua"
  thumbs vst3-automation
  mark end vst3-automation
}

run vst3
run vst2
$judge judge "$out"
