#!/usr/bin/env bash
# Runs every benchmark (bench/<topic>/run.sh) in turn, or only the topics given as arguments.
# Each prints its figures beside a reference measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh >/dev/null
topics=("$@")
if [ "${#topics[@]}" -eq 0 ]; then
  for d in bench/*/; do [ -x "$d/run.sh" ] && topics+=("$(basename "$d")"); done
fi
for t in "${topics[@]}"; do
  echo "== bench: $t"
  "bench/$t/run.sh"
done
