#!/usr/bin/env bash
# Manifest builder throughput against sha256sum of the same files, and the game service's file hosting
# against nginx serving the same folder, all measured in this run on loopback.
#   BENCH_GIB (default 2): size of the file set in GiB.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
OUT=$ROOT/bench/out/service
FILES=$OUT/files
GIB=${BENCH_GIB:-2}
BIN=$ROOT/build/tools
mkdir -p "$OUT"

# 2 GiB as 16 files (the builder shares files out between its threads), made once.
count=$((GIB * 8))
if [ ! -f "$FILES/.made-$GIB" ]; then
  rm -rf "$FILES"; mkdir -p "$FILES"
  for i in $(seq -w 1 "$count"); do head -c $((128 << 20)) /dev/urandom > "$FILES/pack_$i.pck"; done
  touch "$FILES/.made-$GIB"
fi
cat "$FILES"/*.pck > /dev/null  # everyone reads from the page cache

now() { date +%s.%N; }
best_of_3() {  # prints the shortest wall time of three runs of the command
  local best="" t0 t1 d
  for _ in 1 2 3; do
    t0=$(now); "$@" > /dev/null; t1=$(now)
    d=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v d="$d" -v b="$best" 'BEGIN { exit !(d < b) }'; then best=$d; fi
  done
  echo "$best"
}
mibs() { awk -v g="$GIB" -v t="$1" 'BEGIN { printf "%.0f", g * 1024 / t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

echo "-- manifest builder, $GIB GiB in $count files (1 MiB chunks), page cache warm"
t_sha=$(best_of_3 sha256sum "$FILES"/*.pck)
t_b1=$(best_of_3 "$BIN/manifest-builder/manifest-builder" --root "$FILES" --version b --base-url http://h/f --threads 1)
t_b2=$(best_of_3 "$BIN/manifest-builder/manifest-builder" --root "$FILES" --version b --base-url http://h/f --threads 2)
printf '  sha256sum              %6s MiB/s\n' "$(mibs "$t_sha")"
printf '  manifest-builder x1    %6s MiB/s   ratio %s (target >= 0.8)\n' "$(mibs "$t_b1")" "$(ratio "$t_sha" "$t_b1")"
printf '  manifest-builder x2    %6s MiB/s   ratio %s (target > 1)\n' "$(mibs "$t_b2")" "$(ratio "$t_sha" "$t_b2")"

echo "-- file hosting, $GIB GiB fetched file by file with curl over loopback"
if ! command -v nginx > /dev/null && [ ! -x /usr/sbin/nginx ]; then
  echo "  installing nginx-light for the reference run"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nginx-light > /dev/null
fi
NGINX=$(command -v nginx || echo /usr/sbin/nginx)
NPORT=$((20000 + $$ % 20000)); SPORT=$((NPORT + 1))
mkdir -p "$OUT/nginx/logs"
cat > "$OUT/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $OUT/nginx/nginx.pid;
error_log $OUT/nginx/logs/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $OUT/nginx/tmp;
  proxy_temp_path $OUT/nginx/tmp;
  fastcgi_temp_path $OUT/nginx/tmp;
  uwsgi_temp_path $OUT/nginx/tmp;
  scgi_temp_path $OUT/nginx/tmp;
  server { listen 127.0.0.1:$NPORT; root $FILES; }
}
CONF
"$NGINX" -p "$OUT/nginx" -c "$OUT/nginx/nginx.conf" &
NGINX_PID=$!
rm -rf "$OUT/service-data"
GAME_SERVICE_NEW_PASSWORD=bench-password "$BIN/game-service/game-service" add-user --data-dir "$OUT/service-data" \
  --name bench --operator --password-cost min > /dev/null
"$BIN/game-service/game-service" --data-dir "$OUT/service-data" --files-dir "$FILES" --port "$SPORT" > "$OUT/service.log" 2>&1 &
SERVICE_PID=$!
trap 'kill $NGINX_PID $SERVICE_PID 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$SPORT/avatar/api/?name=b" && curl -s -o /dev/null "http://127.0.0.1:$NPORT/" && break
  sleep 0.1
done
TOKEN=$(curl -s -d '{"name":"bench","passwd":"bench-password"}' "http://127.0.0.1:$SPORT/auth/login" |
  sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
fetch_all() {  # $1 base address, then curl options
  local base=$1; shift
  local urls=()
  for f in "$FILES"/*.pck; do urls+=("$base/$(basename "$f")" -o /dev/null); done
  curl -sf "$@" "${urls[@]}"
}
t_ngx=$(best_of_3 fetch_all "http://127.0.0.1:$NPORT")
t_svc=$(best_of_3 fetch_all "http://127.0.0.1:$SPORT/files" -H "Authorization: Bearer $TOKEN")
printf '  nginx                  %6s MiB/s\n' "$(mibs "$t_ngx")"
printf '  game-service           %6s MiB/s   ratio %s (target >= 0.8)\n' "$(mibs "$t_svc")" "$(ratio "$t_ngx" "$t_svc")"
