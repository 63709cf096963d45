#!/usr/bin/env bash
# The update client against plain tools, measured in the same run on the same generated installation
# (about 1 GiB in 1000 files, 1 MiB chunks):
#  - full verification through the manifest service's chunk check (host hashing through the headless
#    driver) against `openssl dgst -sha256` over the same files;
#  - a fresh install through the update run against `curl --parallel` fetching the same files from the
#    same local server.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
BRIDGE="$ROOT/build/tools/updater-bridge"
JITI=(env JITI_ALIAS="{\"@\":\"$ROOT/ui/src\"}" node "$ROOT/ui/node_modules/jiti/lib/jiti-cli.mjs")
[ -x "$BRIDGE" ] || { echo "build/tools/updater-bridge is missing: run scripts/build.sh" >&2; exit 1; }

WORK=$(mktemp -d)
SERVER_PID=
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

PORT=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
BASE="http://127.0.0.1:$PORT"
node "$HERE/gen.mjs" "$WORK" "$BASE/files"
node -e 'for (const f of JSON.parse(require("fs").readFileSync(process.argv[1])).files) process.stdout.write(f.path + "\0")' \
  "$WORK/manifest.json" > "$WORK/list0"

seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f", e - s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "-- full verification (intact installation, page cache warm)"
(cd "$WORK/files" && xargs -0 cat < "$WORK/list0" > /dev/null)
ref=$(cd "$WORK/files" && seconds sh -c "xargs -0 openssl dgst -sha256 < '$WORK/list0'")
ours=$("${JITI[@]}" "$HERE/verify.ts" "$BRIDGE" "$WORK/files" "$WORK/manifest.json")
printf '  openssl dgst -sha256: %6.2f s\n  manifest service:     %6.2f s\n  ratio (reference / ours): %s (target >= 0.5)\n' "$ref" "$ours" "$(ratio "$ref" "$ours")"

echo "-- fresh install from the local server"
node "$HERE/serve.mjs" "$WORK" "$PORT" > "$WORK/serve.log" &
SERVER_PID=$!
for _ in $(seq 50); do grep -q ready "$WORK/serve.log" 2>/dev/null && break; sleep 0.1; done
node -e 'for (const f of JSON.parse(require("fs").readFileSync(process.argv[1])).files) console.log(`url = "${f.downloadUrl}"\noutput = "${process.argv[2]}/${f.path}"`)' \
  "$WORK/manifest.json" "$WORK/curl" > "$WORK/curl.cfg"
ref=$(seconds curl --silent --no-progress-meter --fail --parallel --parallel-max 100 --create-dirs -K "$WORK/curl.cfg")
rm -rf "$WORK/curl"
mkdir -p "$WORK/install"
ours=$(UPDATER_API_BASE="$BASE" UPDATER_FILE_HOSTS="$BASE" "${JITI[@]}" "$HERE/install.ts" "$BRIDGE" "$WORK/install" "$BASE")
(cd "$WORK/files" && xargs -0 sha256sum < "$WORK/list0") > "$WORK/expected.sum"
(cd "$WORK/install" && sha256sum --quiet -c "$WORK/expected.sum") || { echo "installed files differ from the server's" >&2; exit 1; }
printf '  curl --parallel:      %6.2f s\n  update run:           %6.2f s\n  ratio (reference / ours): %s (target >= 0.85)\n' "$ref" "$ours" "$(ratio "$ref" "$ours")"
