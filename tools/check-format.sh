#!/usr/bin/env bash
# Fails when a tracked C or C++ source differs from the house format (.clang-format), and when
# there is nothing to check: no git, no checkout, no tracked sources.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
"$PWD/tools/setup.sh" ci/format
list=$(mktemp)
trap 'rm -f "$list"' EXIT
if ! git ls-files -z '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' >"$list"; then
  echo "format: cannot list the tracked sources (git ls-files failed)" >&2
  exit 1
fi
count=$(tr -cd '\0' <"$list" | wc -c)
if ((count == 0)); then
  echo "format: no tracked C or C++ sources to check" >&2
  exit 1
fi
# One clang-format a core, each over its share of the files: starting clang-format costs
# more than formatting a file.
jobs=$(nproc)
report=$(xargs -0 -n $(((count + jobs - 1) / jobs)) -P "$jobs" clang-format --dry-run -Werror \
           <"$list" 2>&1) && { echo "format: $count files in the house format"; exit 0; } || true
mapfile -t bad < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
                     <<<"$report" | sort -u)
if ((${#bad[@]} == 0)); then
  printf '%s\n' "$report" >&2
  echo "format: clang-format failed" >&2
  exit 1
fi
printf 'not in the house format (run: clang-format -i FILE):\n' >&2
printf '  %s\n' "${bad[@]}" >&2
exit 1
