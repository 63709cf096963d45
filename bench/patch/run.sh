#!/usr/bin/env bash
# The delta road's bytes and time against rsync's literal data and zsync's total, side by side, on one
# seeded archive changed five ways (appended, inserted near the start, scattered rewrites, a region
# replaced, members reordered), all served by one nginx on loopback. BENCH_PATCH_SIZE sets the
# archive's size in bytes (256 MiB by default; 1610612736 for the 1.5 GiB of docs/patching.md).
# BENCH_PATCH_RATE (MB/s, 25 by default; 0 leaves it out) times the patch, zsync and curl again through the
# game service's /files/ over the same folder, all its answers together held to that rate, as a player's
# line would hold them (bench/link-speed's line). BENCH_PATCH_CASES=insert,reorder runs those cases only.
# Needs build/ (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(realpath "${UPDATER_BUILD_DIR:-build}")
for tool in rsync zsync zsyncmake curl nginx; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] || { echo "bench/patch: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
WORK="$BUILD/bench-patch"
rm -rf "$WORK"
mkdir -p "$WORK/served" "$WORK/nginx/logs" "$WORK/nginx/tmp"
PORT=$((20000 + RANDOM % 30000))
cat > "$WORK/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 256; }
http {
  log_format bytes '\$uri \$body_bytes_sent';
  access_log $WORK/nginx/logs/access.log bytes;
  client_body_temp_path $WORK/nginx/tmp/body;
  proxy_temp_path $WORK/nginx/tmp/proxy;
  fastcgi_temp_path $WORK/nginx/tmp/fastcgi;
  uwsgi_temp_path $WORK/nginx/tmp/uwsgi;
  scgi_temp_path $WORK/nginx/tmp/scgi;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/served;
    sendfile on;
  }
}
CONF
# Run as root, nginx's workers run as nobody: the served files must be theirs to read.
chmod 755 "$WORK" "$WORK/served"
/usr/sbin/nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/logs/error.log" &
NGINX=$!
LINE=
cleanup() {
  [ -n "$LINE" ] && kill "$LINE" 2>/dev/null && wait "$LINE" 2>/dev/null
  kill $NGINX 2>/dev/null; wait $NGINX 2>/dev/null; rm -rf "$WORK"
}
trap cleanup EXIT
for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$PORT/" && break; sleep 0.1; done
RATE=${BENCH_PATCH_RATE:-25}
LINE_ARGS=()
if [ "$RATE" != 0 ]; then
  LINE_PORT=$((PORT + 1))
  "$BUILD/tools/game-service/game-service" serve --port "$LINE_PORT" --data-dir "$WORK/line" --files-dir "$WORK/served" \
    --files-require-auth false --files-rate "$(awk -v r="$RATE" 'BEGIN { printf "%d", r * 1000000 }')" >"$WORK/line.log" 2>&1 &
  LINE=$!
  for _ in $(seq 100); do grep -q 'listening on' "$WORK/line.log" && break; sleep 0.1; done
  grep -q 'listening on' "$WORK/line.log" || { cat "$WORK/line.log" >&2; exit 1; }
  LINE_ARGS=("http://127.0.0.1:$LINE_PORT/files" "$RATE")
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$BUILD/bench/patch_bench" "$WORK" "${BENCH_PATCH_SIZE:-268435456}" "http://127.0.0.1:$PORT" "$WORK/nginx/logs/access.log" "${LINE_ARGS[@]}" 2>&1 |
  grep -v '^\[[0-9]*\] '
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
