# Sourced by the scripts beside it: Ardour 7 in a HOME of its own under a build folder, on a
# virtual X server of its own with openbox.

# ardour_home BUILD_DIR: HOME becomes BUILD_DIR/ardour-home, with Ardour's configuration (the
# dummy audio backend, no first-run wizard) and the build's plug-ins, Tinelo.vst3 in .vst3 and
# Tinelo.so in .vst, indexed by Ardour's scanners. Sets build (BUILD_DIR's full path).
ardour_home() {
  build=$(cd "$1" && pwd)
  export HOME=$build/ardour-home
  mkdir -p "$HOME/.config/ardour7" "$HOME/.vst3" "$HOME/.vst"
  touch "$HOME/.config/ardour7/.a7" # no first-run wizard
  cat >"$HOME/.config/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="plugin-path-vst3" value="$HOME/.vst3"/>
    <Option name="plugin-path-lxvst" value="$HOME/.vst"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device=""
               output-device="" sample-rate="48000" buffer-size="1024" n-periods="0"
               input-latency="0" output-latency="0" lm-input="" lm-output="" active="1"
               use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
  ln -sfn "$build/Tinelo.vst3" "$HOME/.vst3/Tinelo.vst3"
  ln -sfn "$build/Tinelo.so" "$HOME/.vst/Tinelo.so"
  # Ardour indexes plug-ins with its scanners; a module newer than the index counts as missing.
  local lib=/usr/lib/ardour7
  LD_LIBRARY_PATH=$lib $lib/ardour-vst3-scanner -f -q "$HOME/.vst3/Tinelo.vst3"
  LD_LIBRARY_PATH=$lib $lib/ardour-vst-scanner -f "$HOME/.vst/Tinelo.so" >/dev/null
}

# ardour_start SESSION_FILE: Xvfb on DISPLAY (1600 x 1000), openbox, and Ardour on the session,
# its output in $HOME/ardour.log; all three end when the calling script exits. Waits for
# Ardour's window and sets ardour (its pid), pids (all three), main (the window) and X, Y (where
# the window is, as xdotool tells it: the offsets given to click are from there).
ardour_start() {
  local name
  name=$(basename "$1" .ardour)
  Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
  pids=$!
  trap 'kill $pids 2>/dev/null' EXIT
  sleep 1
  openbox >/dev/null 2>&1 &
  pids="$pids $!"
  ardour "$1" >"$HOME/ardour.log" 2>&1 &
  ardour=$!
  pids="$ardour $pids"
  main=""
  for _ in $(seq 90); do
    sleep 1
    main=$(xdotool search --name "^\\*?$name - Ardour" 2>/dev/null | head -1) || true
    [ -z "$main" ] || break
    # A session made by ardour7-lua meets the GUI's engine state once: its notice takes Return.
    xdotool key Return 2>/dev/null || true
  done
  [ -n "$main" ] || { echo "Ardour did not show its window (see $HOME/ardour.log)"; exit 1; }
  sleep 5
  eval "$(xdotool getwindowgeometry --shell "$main")"
}

# click DX DY [COUNT]: clicks (COUNT times) at DX, DY from Ardour's window.
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click --repeat "${3:-1}" --delay 80 1; }

# Ardour 7.3's window as openbox places it on this screen: the mixer button, then the plug-in
# in the first track's strip (a double click opens its editor).
open_mixer() { click 1325 52; }
open_editor() { click 336 167 2; }

# ardour_stop: ends what ardour_start started, and waits for it.
ardour_stop() {
  kill $pids 2>/dev/null || true
  wait $pids 2>/dev/null || true
  trap - EXIT
}
