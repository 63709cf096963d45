#!/usr/bin/env bash
# The fresh install through a line of fixed total speed (25 and 100 MB/s; BENCH_RATES=25,100 in MB/s),
# launcher in its real window under Xvfb against curl --parallel (bench.mjs). The data is
# bench/window-update's (generated once under build/bench-data/window-update); the scratch folder goes to
# /dev/shm when it has room, as there.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
for tool in src/updater tools/game-service/game-service tools/manifest-builder/manifest-builder; do
  [ -x "$ROOT/build/$tool" ] || { echo "build/$tool is missing: run scripts/build.sh" >&2; exit 1; }
done
DATA="$ROOT/build/bench-data/window-update"
node "$ROOT/bench/window-update/gen.mjs" "$DATA"
BASE=${BENCH_SCRATCH:-}
if [ -z "$BASE" ]; then
  BASE="$ROOT/build"
  free_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  [ -w /dev/shm ] && [ "${free_kib:-0}" -gt $((4 * 1024 * 1024)) ] && BASE=/dev/shm
fi
SCRATCH=$(mktemp -d "$BASE/bench-link-speed.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
TMPDIR="$SCRATCH" xvfb-run -a -s "-screen 0 1280x800x24" node "$HERE/bench.mjs" "$DATA"
