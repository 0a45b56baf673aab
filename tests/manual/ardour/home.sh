# Sourced by the scripts beside it: Ardour 7 in a HOME of its own under a build folder, on a
# virtual X server of its own with openbox, and the steps the driven checks share.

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

# x_server: Xvfb on DISPLAY (1600 x 1000), its output in $HOME/xvfb.log; sets pids (its pid).
# The checks click and type into what they find on DISPLAY, so they run only on a server of
# their own: where another X server holds the display (or left its lock file), Xvfb ends, and
# so does the calling script, saying so. Xvfb tells its parent that it accepts connections with
# SIGUSR1 when it starts with that signal ignored; an answer on DISPLAY could be another's.
x_server() {
  local log=$HOME/xvfb.log ready=0 server
  trap 'ready=1' USR1
  (
    trap '' USR1
    exec Xvfb "$DISPLAY" -screen 0 1600x1000x24 -nolisten tcp
  ) >"$log" 2>&1 &
  server=$!
  for _ in $(seq 150); do
    if [ "$ready" = 1 ] || ! kill -0 "$server" 2>/dev/null; then break; fi
    sleep 0.1
  done
  trap - USR1
  if [ "$ready" = 0 ]; then
    kill "$server" 2>/dev/null || true
    echo "Xvfb did not start on display $DISPLAY: another X server may hold it. These checks" \
      "drive only a server of their own: name a free display (the script's DISPLAY argument)."
    echo "Xvfb said:"
    sed 's/^/  /' "$log"
    exit 1
  fi
  pids=$server
}

# ardour_start SESSION_FILE [GDB_LOG]: Xvfb on DISPLAY (1600 x 1000) and openbox, unless an
# earlier call started them, and Ardour on the session, its output in $HOME/ardour.log. With
# GDB_LOG, Ardour runs under gdb from its start (host-edits.py: the edits Ardour hears while it
# loads the session are seen too), gdb's output and Ardour's in GDB_LOG. All of it ends when
# the calling script exits. Waits for Ardour's window and sets ardour (its pid), pids (all that
# runs), main (the window) and X, Y (where the window is, as xdotool tells it: the offsets given
# to click are from there).
ardour_start() {
  local name
  name=$(basename "$1" .ardour)
  if [ -z "${pids:-}" ]; then
    x_server
    trap 'kill $pids 2>/dev/null' EXIT
    openbox >/dev/null 2>&1 &
    pids="$pids $!"
  fi
  if [ -n "${2:-}" ]; then
    # /usr/bin/ardour runs the program under $DEBUGGER.
    DEBUGGER="gdb -batch -x $(dirname "${BASH_SOURCE[0]}")/host-edits.py --args" \
      ardour "$1" >"$2" 2>&1 &
    local gdb=$!
    pids="$gdb $pids"
    ardour=""
    for _ in $(seq 60); do
      ardour=$(pgrep -P "$gdb" -f "ardour-[0-9]") && break
      sleep 0.5
    done
    [ -n "$ardour" ] || { echo "gdb did not start Ardour (see $2)"; exit 1; }
  else
    ardour "$1" >"$HOME/ardour.log" 2>&1 &
    ardour=$!
  fi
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

# mark WORDS...: a line "TIME mark WORDS..." in $timeline (the calling script's), beside what
# gdb saw, for the verdicts.
mark() { echo "$(date +%s.%3N) mark $*" >>"$timeline"; }

# watch_edits LOG: gdb attached to $ardour with host-edits.py, its output in LOG; waits until
# it watches (a minute at most) and 2 s more. Sets watcher (gdb's pid: it ends with Ardour).
watch_edits() {
  gdb -p "$ardour" -batch -x "$(dirname "${BASH_SOURCE[0]}")/host-edits.py" >"$1" 2>&1 &
  watcher=$!
  for _ in $(seq 60); do grep -qs " watching" "$1" && break; sleep 1; done
  sleep 2
}

# The plug-in's editor on the track "Piano" (the sessions of tests/hosts/ardour-session.lua).
# find_editor: waits up to 10 s for its window to show; sets editor (the window).
find_editor() {
  editor=""
  for _ in $(seq 10); do
    editor=$(xdotool search --onlyvisible --name "^Piano: Quarve Tinelo" | head -1) || true
    [ -z "$editor" ] || return 0
    sleep 1
  done
  echo "the editor did not open"
  exit 1
}
editor_hidden() { ! xdotool search --onlyvisible --name "^Piano: Quarve Tinelo" >/dev/null; }
# show_editor: the mixer, then the editor opened from the strip, found and given a second.
show_editor() {
  open_mixer
  sleep 3
  open_editor
  find_editor
  sleep 1
}
# find_view: the plug-in's own view (the editor window's innermost child): view (its id) and
# vx, vy (where it is on the screen).
find_view() {
  read -r view vx vy < <(xwininfo -tree -id "$editor" | awk '/^ *0x/ {
    match($0, /^ */); if (RLENGTH > depth) { depth = RLENGTH; id = $1; at = $NF } }
    END { split(at, p, "+"); print id, p[2], p[3] }')
}

# ardour_quit: Ardour's Quit (Ctrl+Q; the session saved first, or it asks), and waits until
# Ardour has ended; the X server stays for the next ardour_start.
ardour_quit() {
  xdotool windowactivate --sync "$main" key ctrl+q
  for _ in $(seq 60); do
    kill -0 "$ardour" 2>/dev/null || return 0
    sleep 0.5
  done
  echo "Ardour did not quit"
  exit 1
}

# open_scripting: Window > Scripting (unless Ardour showed it again with the session it
# reopened), moved away from the editor; sets scripting (its window).
open_scripting() {
  if ! xdotool search --onlyvisible --name "Lua - Ardour" >/dev/null; then
    click 298 -9
    sleep 1
    click 321 402
    sleep 2
  fi
  scripting=$(xdotool search --onlyvisible --name "Lua - Ardour" | head -1)
  [ -n "$scripting" ] || { echo "no scripting window"; exit 1; }
  xdotool windowmove "$scripting" 760 480
  sleep 1
}

# lua FILE: runs FILE in Ardour's scripting window (pasted, then its Run button); what it prints
# goes to $out/lua.out (what was there before, to lua.log), and so does an error it meets.
lua() {
  [ ! -f "$out/lua.out" ] || { cat "$out/lua.out" >>"$out/lua.log"; rm "$out/lua.out"; }
  {
    echo "local out = io.open(\"$out/lua.out\", \"a\")"
    cat <<'EOF'
local function print(...)
  local t = {}
  for i, v in ipairs({...}) do t[i] = tostring(v) end
  out:write(table.concat(t, " "), "\n")
  out:flush()
end
local ok, failure = pcall(function()
EOF
    cat "$1"
    echo 'end)'
    echo 'if not ok then print("error", failure) end'
    echo 'out:close()'
  } | xclip -selection clipboard >/dev/null 2>&1 # it stays, serving the clipboard
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$scripting")"
  xdotool mousemove $((X + 300)) $((Y + 100)) click 1 key ctrl+a key ctrl+v
  sleep 0.3
  xdotool mousemove $((X + 17)) $((Y + 327)) click 1
  sleep 0.7
}
lua_answer() { # lua_answer WORD: the last field of the last line of $out/lua.out starting WORD
  local answer
  answer=$(awk -v word="$1" '$1 == word { a = $NF } END { print a }' "$out/lua.out" 2>/dev/null)
  [ -n "$answer" ] || { echo "no answer from Ardour's scripting window (see $out)" >&2; return 1; }
  echo "$answer"
}

# ardour_stop: ends what ardour_start started, and waits for it.
ardour_stop() {
  kill $pids 2>/dev/null || true
  wait $pids 2>/dev/null || true
  trap - EXIT
  pids=""
}
