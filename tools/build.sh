#!/usr/bin/env bash
# tools/build.sh [BUILD_DIR] [extra cmake -D options...]
# Configures and builds the whole project, tests and benchmarks included; the default
# folder is build/.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/setup.sh" test
dir=${1:-$root/build}
shift || true
echo "build: configuring $dir" >&2
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTINELO_TESTS=ON "$@" >/dev/null
echo "build: building in $dir" >&2
cmake --build "$dir" --parallel "$(nproc)"
