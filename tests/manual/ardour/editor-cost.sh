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
. "$here/home.sh"
export DISPLAY=${2:-:99}
rounds=${3:-3}
seconds=${4:-30}
ardour_home "$1"
[ -d "$HOME/session" ] || ardour7-lua "$here/session.lua" "$HOME/session" >/dev/null
ardour_start "$HOME/session/editor-cost.ardour"
open_mixer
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
open_editor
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
