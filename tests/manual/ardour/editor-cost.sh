#!/usr/bin/env bash
# tests/manual/ardour/editor-cost.sh BUILD_DIR [DISPLAY] [ROUNDS] [SECONDS]
#
# What the VST 3 editor costs Ardour 7's GUI thread, in % of one core: with the editor never
# opened, open and idle (the pointer elsewhere), and closed (Ardour hides the window); the
# median of ROUNDS rounds of SECONDS each (default 3 x 30), and the thread's wake-ups (poll
# calls) a second. Ardour runs on a virtual X server of its own on DISPLAY (default :99) with
# the dummy audio backend, in a HOME of its own under BUILD_DIR, and loads BUILD_DIR's
# Tinelo.vst3. Needs: ardour, xvfb, xdotool, openbox, linux-perf (for the wake-ups).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
export DISPLAY=${2:-:99}
rounds=${3:-3}
seconds=${4:-30}
export HOME=$build/ardour-home
mkdir -p "$HOME/.config/ardour7" "$HOME/.vst3"
touch "$HOME/.config/ardour7/.a7" # no first-run wizard
cat >"$HOME/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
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
# Ardour indexes plug-ins with its scanner; a module newer than the index counts as missing.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -f -q "$HOME/.vst3/Tinelo.vst3"
[ -d "$HOME/session" ] || ardour7-lua "$here/session.lua" "$HOME/session" >/dev/null

Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
pids=$!
sleep 1
openbox >/dev/null 2>&1 &
pids="$pids $!"
ardour "$HOME/session/editor-cost.ardour" >"$HOME/ardour.log" 2>&1 &
ardour=$!
pids="$ardour $pids"
trap 'kill $pids 2>/dev/null' EXIT

main=""
for _ in $(seq 90); do
  sleep 1
  main=$(xdotool search --name "editor-cost - Ardour" 2>/dev/null | head -1) && [ -n "$main" ] && break
  # A session made by ardour7-lua meets the GUI's engine state once: its notice takes Return.
  xdotool key Return 2>/dev/null || true
done
[ -n "$main" ] || { echo "Ardour did not show its window (see $HOME/ardour.log)"; exit 1; }
sleep 5
# Ardour 7.3's window as openbox places it on this screen: the mixer button, then the plug-in
# in the track's strip (a double click opens its editor).
eval "$(xdotool getwindowgeometry --shell "$main")"
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click --repeat "${3:-1}" --delay 80 1; }
click 1325 52
sleep 3
xdotool mousemove 1100 800

measure() {
  local values=() i
  for i in $(seq "$rounds"); do values+=("$(python3 "$here/thread_cpu.py" "$ardour" "$seconds")"); done
  local polls
  polls=$(timeout -s INT 5 perf trace -t "$ardour" -e poll 2>&1 | grep -c "poll(" || true)
  printf "%-8s %%cpu %s  median %s  wake-ups/s %s\n" "$1" "${values[*]}" \
    "$(printf '%s\n' "${values[@]}" | sort -g | sed -n "$(((rounds + 1) / 2))p")" $((polls / 5))
}

measure never
click 336 167 2
sleep 4
xdotool mousemove 1100 800
editor=$(xdotool search --name "^Tinelo: Quarve Tinelo" | head -1) || true
[ -n "$editor" ] || { echo "the editor did not open"; exit 1; }
measure open
xdotool windowactivate --sync "$editor" key alt+F4 # openbox closes; Ardour hides it
sleep 2
if xdotool search --onlyvisible --name "^Tinelo: Quarve Tinelo" >/dev/null; then
  echo "the editor did not close"
  exit 1
fi
xdotool mousemove 1100 800
measure hidden
