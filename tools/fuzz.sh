#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS_EACH] [FUZZER ...]
# Builds every libFuzzer target with clang (address + undefined sanitizers) in build-fuzz/ and
# runs each for a bounded time (default 30 s) over its seed inputs, as many at once as there
# are cores. Exits non-zero when a fuzzer finds a crash; the reproducer is left in
# build-fuzz/fuzz/<name>-work/, beside the run's log. The tree is also CI's address + undefined
# sanitizer tree of the tests, so configuring it needs the test frameworks.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
"$root/tools/setup.sh" test ci/fuzz
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTINELO_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzzers

names=("$@")
if ((${#names[@]} == 0)); then
  for seeds in "$build"/fuzz/*.seeds; do names+=("$(basename "$seeds" .seeds)"); done
fi

# Inputs grow to 64 KiB, or to the largest seed, so that whole real files (fonts, images, the
# GUI script) are read and mutated rather than their first 64 KiB.
longest_input() {
  local largest
  largest=$(find "$(cat "$build/fuzz/$1.seeds")" -type f -printf '%s\n' | sort -n | tail -n 1)
  echo $((${largest:-0} > 65536 ? largest : 65536))
}

# Each fuzzer is one process on one core: they run side by side, each into its own log.
fuzz() {
  local name=$1 work=$build/fuzz/$1-work status=0
  mkdir -p "$work/corpus"
  (cd "$work" && "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -max_len="$(longest_input "$name")" -print_final_stats=1 corpus \
     "$(cat "$build/fuzz/$name.seeds")" >log 2>&1) ||
    status=$?
  echo $status >"$work/status"
}
echo "== fuzzing ${#names[@]} targets for $seconds s each, $(nproc) at a time"
for name in "${names[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  rm -f "$build/fuzz/$name-work/status"
  fuzz "$name" &
done
wait

failed=0
for name in "${names[@]}"; do
  work=$build/fuzz/$name-work
  echo "== $name"
  tail -n 12 "$work/log"
  [[ $(cat "$work/status" 2>/dev/null) == 0 ]] || { echo "== $name FAILED (log: $work/log)"; failed=1; }
done
exit $failed
