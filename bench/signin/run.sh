#!/usr/bin/env bash
# Sign-in storm: 200 simultaneous sign-ins against the game service at its real password cost, all
# answered, with p50/p99 latency beside one sign-in alone and the service's peak memory beside the target;
# first one instance on SQLite, then two instances on one PostgreSQL (two-instances.mjs), side by side.
# On two cores the instances share the hashing: what to watch is that nothing regresses and every
# sign-in gets through, not a speed-up.
#   BENCH_SIGNINS (default 200): sign-ins at once.  BENCH_USERS (default 20): accounts they are spread over.
#   BENCH_UNBOUNDED=1 also runs the reference without a bound (every sign-in hashing at once, as before
#   the hashing pool): several GiB of memory.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
OUT=$ROOT/bench/out/signin
BIN=$ROOT/build/tools/game-service/game-service
COUNT=${BENCH_SIGNINS:-200}
USERS=${BENCH_USERS:-20}
mkdir -p "$OUT"

SERVICE_PID=""
trap '[ -n "$SERVICE_PID" ] && kill "$SERVICE_PID" 2>/dev/null || true' EXIT

storm() {  # $1: label, then service options
  local label=$1; shift
  rm -rf "$OUT/data"
  for i in $(seq 0 $((USERS - 1))); do
    GAME_SERVICE_NEW_PASSWORD="bench-password-$i" "$BIN" add-user --data-dir "$OUT/data" --name "bench$i" > /dev/null
  done
  "$BIN" --data-dir "$OUT/data" --port 0 --access-log false "$@" > "$OUT/service.log" 2>&1 &
  SERVICE_PID=$!
  local base=""
  for _ in $(seq 100); do
    base=$(sed -n 's/.*listening on \(http:\/\/[0-9.:]*\).*/\1/p' "$OUT/service.log")
    [ -n "$base" ] && break
    sleep 0.1
  done
  BENCH_RESULT=${RESULT:-} node "$ROOT/bench/signin/storm.mjs" "$label" "$base" "$SERVICE_PID" "$USERS" "$COUNT"
  kill "$SERVICE_PID"; wait "$SERVICE_PID" 2>/dev/null || true
  SERVICE_PID=""
}

echo "-- $(nproc) cores; argon2id 19 MiB, 2 passes (--password-cost interactive)"
RESULT=$OUT/one-sqlite.json storm "one instance on SQLite, one hash per core, 64 waiting"
rm -rf "$OUT/data-0" "$OUT/data-1"
BENCH_RESULT=$OUT/two-postgres.json node "$ROOT/bench/signin/two-instances.mjs" "$BIN" "$OUT" "$USERS" "$COUNT"
node --input-type=module -e "
  import { readFileSync } from 'node:fs';
  import { sideBySide } from '$ROOT/bench/signin/storm.mjs';
  sideBySide(['one-sqlite', 'two-postgres'].map((n) => JSON.parse(readFileSync('$OUT/' + n + '.json', 'utf8'))));"
if [ "${BENCH_UNBOUNDED:-0}" = 1 ]; then
  storm "reference without a bound: every sign-in hashing at once" --hash-workers "$COUNT" --hash-queue 0
fi
