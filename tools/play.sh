#!/usr/bin/env bash
# Builds the instrument and plays it: renders a MIDI file (or the built-in demo
# phrase) to out/tinelo.wav. Arguments go to tinelo-play (see --help). Also writes
# the editor as it opens to out/tinelo.png, four ticks (1/15 s) in, once its value
# fields have read their parameters, through the VST 2 module's toolkit entries as the
# in-house host opens it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/build.sh" "$root/build" >/dev/null
mkdir -p "$root/out"
"$root/build/tools/editorshot/tinelo-editorshot" --module "$root/build/Tinelo.so" --ticks 4 "$root/out/tinelo.png" >/dev/null
exec "$root/build/tools/play/tinelo-play" --out "$root/out/tinelo.wav" "$@"
