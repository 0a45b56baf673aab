#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS_EACH] [FUZZER ...]
# Builds every libFuzzer target with clang (address + undefined sanitizers) in build-fuzz/ and
# runs each for a bounded time (default 30 s) over its seed inputs. Exits non-zero when a fuzzer
# finds a crash; the reproducer is left in build-fuzz/fuzz/<name>-work/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
"$root/tools/setup.sh"
build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTINELO_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzzers

names=("$@")
if ((${#names[@]} == 0)); then
  for seeds in "$build"/fuzz/*.seeds; do names+=("$(basename "$seeds" .seeds)"); done
fi
for name in "${names[@]}"; do
  echo "== fuzzing $name for $seconds s"
  work=$build/fuzz/$name-work
  mkdir -p "$work/corpus"
  (cd "$work" && "$build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     -max_len=65536 -print_final_stats=1 corpus "$(cat "$build/fuzz/$name.seeds")" 2>&1 | tail -n 12)
done
