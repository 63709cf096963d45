#!/usr/bin/env bash
# A game of real size through the update client (headless: build/tools/updater-bridge drives the host's
# commands as the window would), each figure beside a reference tool run in the same run on the same
# generated installation from the same local server:
#  - fresh installs of 1,000 / 10,000 / 50,000 files of 64 KiB: wall time against `curl --parallel`
#    (100 at once), the host's CPU time per file against curl's, peak memory of host and update client,
#    and the up-to-date check of the installed folder;
#  - 8 archives of 1.5 GiB and 2,000 small files: the full verification against `openssl dgst -sha256`,
#    one process and one per core.
# BENCH_SCALE_MAX=10000 stops after 10,000 files (two-core machines); BENCH_SCALE_LARGE=0 skips the
# archives (12 GiB on disk); BENCH_SCALE_DIR is where the installations are made (default /tmp).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BRIDGE="$ROOT/build/tools/updater-bridge"
JITI=(env JITI_ALIAS="{\"@\":\"$ROOT/ui/src\"}" node "$ROOT/ui/node_modules/jiti/lib/jiti-cli.mjs")
MAX=${BENCH_SCALE_MAX:-50000}
[ -x "$BRIDGE" ] || { echo "build/tools/updater-bridge is missing: run scripts/build.sh" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

WORK=$(mktemp -d "${BENCH_SCALE_DIR:-/tmp}/bench-scale.XXXXXX")
SERVER_PID=
stop_server() { [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true; SERVER_PID=; }
cleanup() { stop_server; rm -rf "$WORK"; }
trap cleanup EXIT

PORT=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
BASE="http://127.0.0.1:$PORT"
# The driver under /usr/bin/time, so its CPU time and peak memory are the host's alone.
cat > "$WORK/bridge.sh" <<SH
#!/bin/sh
exec /usr/bin/time -o "$WORK/bridge.time" -f "%e %U %S %M" "$BRIDGE"
SH
chmod +x "$WORK/bridge.sh"

# timed FILE CMD...: CMD's wall seconds, user + system seconds and peak RSS (KiB) into FILE, its output
# into FILE.out.
timed() { local out=$1; shift; /usr/bin/time -o "$out" -f "%e %U %S %M" "$@" > "$out.out"; }
field() { awk -v f="$2" '{ print $f }' "$1"; }
cpu() { awk '{ printf "%.2f", $2 + $3 }' "$1"; }
mib() { awk '{ printf "%.0f", $4 / 1024 }' "$1"; }
calc() { awk "BEGIN { printf \"$1\", $2 }"; }

serve() {
  stop_server
  node "$ROOT/bench/update/serve.mjs" "$1" "$PORT" > "$WORK/serve.log" &
  SERVER_PID=$!
  for _ in $(seq 100); do grep -q ready "$WORK/serve.log" 2>/dev/null && break; sleep 0.1; done
}

install_case() {
  local n=$1 dir="$WORK/n$1"
  node "$HERE/gen.mjs" "$dir" "$BASE/files" "$n" 65536 | sed 's/^/  /'
  serve "$dir"
  node -e 'for (const f of JSON.parse(require("fs").readFileSync(process.argv[1])).files) console.log(`url = "${f.downloadUrl}"\noutput = "${process.argv[2]}/${f.path}"`)' \
    "$dir/manifest.json" "$dir/curl" > "$dir/curl.cfg"
  timed "$dir/curl.time" curl --silent --no-progress-meter --fail --parallel --parallel-max 100 --create-dirs -K "$dir/curl.cfg"
  # curl's copy stays until the install is done: files deleted just before make ext4 look through the
  # freed inodes at each creation, which would be charged to the install alone.
  mkdir -p "$dir/install"
  timed "$dir/client.time" env UPDATER_API_BASE="$BASE" UPDATER_FILE_HOSTS="$BASE" "${JITI[@]}" "$ROOT/bench/update/install.ts" "$WORK/bridge.sh" "$dir/install" "$BASE"
  cp "$WORK/bridge.time" "$dir/host.time"
  (cd "$dir/files" && find . -type f -print0 | xargs -0 sha256sum) > "$dir/expected.sum"
  (cd "$dir/install" && sha256sum --quiet -c "$dir/expected.sum") || { echo "installed files differ from the server's" >&2; exit 1; }
  rm -rf "$dir/curl"
  local check
  check=$(UPDATER_API_BASE="$BASE" UPDATER_FILE_HOSTS="$BASE" "${JITI[@]}" "$HERE/check.ts" "$BRIDGE" "$dir/install" "$BASE")
  local wall ref host_cpu curl_cpu
  # The run's own time, without the start of node and the TypeScript loader.
  wall=$(cat "$dir/client.time.out"); ref=$(field "$dir/curl.time" 1)
  host_cpu=$(cpu "$dir/host.time"); curl_cpu=$(cpu "$dir/curl.time")
  printf '  %6d files | install %6.2f s, curl --parallel %6.2f s: %s x curl (target <= 1.15)\n' "$n" "$wall" "$ref" "$(calc %.2f "$wall / $ref")"
  printf '               | host CPU %6.2f s = %s ms/file (target <= 0.3), curl CPU %5.2f s = %s ms/file\n' \
    "$host_cpu" "$(calc %.3f "$host_cpu * 1000 / $n")" "$curl_cpu" "$(calc %.3f "$curl_cpu * 1000 / $n")"
  printf '               | peak RSS: host %s MiB (target <= 150 at 50,000), update client (node) %s MiB, curl %s MiB\n' \
    "$(mib "$dir/host.time")" "$(mib "$dir/client.time")" "$(mib "$dir/curl.time")"
  printf '               | up-to-date check %s s (target <= 0.4 at 50,000)\n' "$check"
  stop_server
  rm -rf "$dir"
}

echo "-- fresh installs of 64 KiB files (BENCH_SCALE_MAX=$MAX)"
for n in 1000 10000 50000; do
  [ "$n" -le "$MAX" ] || break
  install_case "$n"
done

if [ "${BENCH_SCALE_LARGE:-1}" != 0 ]; then
  echo "-- full verification of 8 archives of 1.5 GiB and 2,000 small files (page cache warm)"
  dir="$WORK/large"
  node "$HERE/gen.mjs" "$dir" "$BASE/files" 2000 65536 8 $((3 << 29)) | sed 's/^/  /'
  (cd "$dir/files" && find . -type f -print0) > "$dir/list0"
  (cd "$dir/files" && xargs -0 cat < "$dir/list0" > /dev/null)
  cores=$(nproc)
  (cd "$dir/files" && timed "$dir/one.time" sh -c "xargs -0 openssl dgst -sha256 < '$dir/list0'")
  one=$(field "$dir/one.time" 1)
  # Three rounds, each openssl on every core right before the launcher, so both meet the same load on a
  # shared machine; the medians are compared.
  alls=(); ourss=()
  for round in 1 2 3; do
    (cd "$dir/files" && timed "$dir/all.time" sh -c "xargs -0 -n 1 -P $cores openssl dgst -sha256 < '$dir/list0'")
    alls+=("$(field "$dir/all.time" 1)")
    ourss+=("$("${JITI[@]}" "$ROOT/bench/update/verify.ts" "$BRIDGE" "$dir/files" "$dir/manifest.json")")
    printf '  round %d: openssl, %d at once %6.2f s; full verification %6.2f s (%s)\n' "$round" "$cores" "${alls[-1]}" "${ourss[-1]}" "$(uptime | sed 's/.*load/load/')"
  done
  median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
  all=$(median "${alls[@]}"); ours=$(median "${ourss[@]}")
  printf '  openssl, one process %6.2f s; %d at once %6.2f s (median); full verification %6.2f s (median)\n' "$one" "$cores" "$all" "$ours"
  printf '  speed against openssl on %d cores: %s (target >= 0.9); against one openssl: %s\n' "$cores" "$(calc %.2f "$all / $ours")" "$(calc %.2f "$one / $ours")"
fi
