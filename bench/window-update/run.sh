#!/usr/bin/env bash
# The update client in the launcher's real window against plain tools, in one run under Xvfb (bench.mjs).
# The data (about 1 GiB, two versions) is generated once into build/bench-data/window-update; the
# launcher's project folder and the tools' outputs go to a scratch folder that is removed at the end: in
# memory (/dev/shm) when it has room, so that both sides measure the transfer rather than a disk that
# other work on the machine keeps busy (a writer held up there stalled curl's connections past the
# service's 5 s write timeout); under build/ otherwise, or wherever BENCH_SCRATCH says.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
for tool in src/updater tools/game-service/game-service tools/manifest-builder/manifest-builder; do
  [ -x "$ROOT/build/$tool" ] || { echo "build/$tool is missing: run scripts/build.sh" >&2; exit 1; }
done
DATA="$ROOT/build/bench-data/window-update"
node "$HERE/gen.mjs" "$DATA"
BASE=${BENCH_SCRATCH:-}
if [ -z "$BASE" ]; then
  BASE="$ROOT/build"
  free_kib=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  [ -w /dev/shm ] && [ "${free_kib:-0}" -gt $((4 * 1024 * 1024)) ] && BASE=/dev/shm
fi
SCRATCH=$(mktemp -d "$BASE/bench-window-update.XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
# bench/link-speed runs its own script (BENCH_SCRIPT) on the same data and scratch folder.
TMPDIR="$SCRATCH" xvfb-run -a -s "-screen 0 1280x800x24" node "${BENCH_SCRIPT:-$HERE/bench.mjs}" "$DATA"
