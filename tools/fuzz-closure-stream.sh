#!/usr/bin/env bash
# tools/fuzz-closure-stream.sh [SECONDS] [WORK_DIR]
# Builds the libFuzzer target for sq_readclosure with clang (address + undefined sanitizers)
# and runs it for a bounded time (default 60 s) over the seed streams in tests/sqstd/fuzz-seeds.
# Exits non-zero when the fuzzer finds a crash; the reproducer is left in WORK_DIR.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
work=${2:-$root/build-fuzz}
"$root/tools/setup.sh"
mkdir -p "$work/obj" "$work/corpus"

flags=(-std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -ffp-contract=off -I"$root" -I"$root/script/include")
# The VM and the stream; the compiler bridge is replaced by a stub (reading needs no compiler).
sources=($(ls "$root"/script/*.cpp | grep -v '/sqcompile\.cpp$') "$root/script/compiler/NumberText.cpp"
         "$root"/script/stream/*.cpp "$root/tests/sqstd/ClosureStreamFuzzer.cpp" "$root/tests/sqstd/FuzzCompilerStub.cpp")
objects=()
for src in "${sources[@]}"; do
  obj="$work/obj/$(echo "${src#$root/}" | tr '/' '_').o"
  objects+=("$obj")
  clang++ "${flags[@]}" -c "$src" -o "$obj" &
done
for job in $(jobs -p); do wait "$job"; done
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -o "$work/closure_stream_fuzzer"

cd "$work"
./closure_stream_fuzzer -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  corpus "$root/tests/sqstd/fuzz-seeds"
