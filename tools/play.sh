#!/usr/bin/env bash
# Builds what playing needs and plays the instrument: renders a MIDI file (or the built-in
# demo phrase) to out/tinelo.wav. Arguments go to tinelo-play (see --help). After a render,
# also writes the editor as it opens to out/tinelo.png, four ticks (1/15 s) in, once its
# value fields have read their parameters, through the VST 2 module's toolkit entries as the
# in-house host opens it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build
"$root/tools/setup.sh" play

# A tree that the test command made keeps its tests; a new one is made without them, so
# that playing needs neither the test packages nor the time to build the tests.
if [[ ! -f $build/build.ninja ]]; then
  echo "play: configuring $build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINELO_TESTS=OFF >/dev/null
fi
targets=(tinelo-play tinelo-editorshot tinelo_vst2_module)
steps=$(ninja -C "$build" -n "${targets[@]}" | grep -c '^\[' || true)
if ((steps > 0)); then
  started=$SECONDS
  if [[ -t 2 ]]; then
    # On a terminal ninja keeps its progress on one line.
    ninja -C "$build" "${targets[@]}" >&2
  else
    echo "play: building $steps steps in $build" >&2
    log=$build/play-build.log
    ninja -C "$build" "${targets[@]}" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
  fi
  echo "play: built in $((SECONDS - started)) s" >&2
fi

# out/ holds what a render writes; one this run makes goes again when nothing was written
# into it (--help, a usage error, a failed render).
if [[ ! -d $root/out ]]; then
  mkdir -p "$root/out"
  trap 'rmdir "$root/out" 2>/dev/null || true' EXIT
fi
# The render first: a usage error or a failed render ends the script before the picture.
# --help succeeds without a render, so it leaves the picture alone too.
"$build/tools/play/tinelo-play" --out "$root/out/tinelo.wav" "$@"
for argument; do
  [[ $argument == --help || $argument == -h ]] && exit 0
done
"$build/tools/editorshot/tinelo-editorshot" --module "$build/Tinelo.so" --ticks 4 \
  "$root/out/tinelo.png" >/dev/null
echo "play: wrote $root/out/tinelo.png (the editor as it opens)"
