#!/usr/bin/env bash
# The whole system on this machine: builds everything, generates the demo game data once, starts the
# reference game service on 127.0.0.1 with it, prepares a fresh project folder and opens the launcher in
# it, pointed at the service.
#
#   scripts/demo.sh [--version 2] [--seconds N] [--scale N] [--port N] [--no-build]
#   scripts/demo.sh switch-to-v2     # publish game version 1.1.0 on the running demo service
#   scripts/demo.sh stop             # stop the demo service
#
# Without a display the launcher runs under Xvfb for --seconds (default 15) and a screenshot is saved.
# DEMO_DIR (default build/demo) holds the generated data, the service's database and log, the project
# folders and the screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
DEMO=${DEMO_DIR:-$ROOT/build/demo}
PORT=${DEMO_PORT:-8787}
VERSION=1
SECONDS_HEADLESS=15
SCALE=1
BUILD=1
COMMAND=run

while [ $# -gt 0 ]; do
  case "$1" in
    switch-to-v2|stop) COMMAND=$1 ;;
    --version) VERSION=$2; shift ;;
    --seconds) SECONDS_HEADLESS=$2; shift ;;
    --scale) SCALE=$2; shift ;;
    --port) PORT=$2; shift ;;
    --no-build) BUILD=0 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "demo: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
case "$VERSION" in 1) GAME_VERSION=1.0.0 ;; 2) GAME_VERSION=1.1.0 ;; *) echo "demo: --version takes 1 or 2" >&2; exit 2 ;; esac

BASE="http://127.0.0.1:$PORT"
SERVICE_DIR="$DEMO/service"
DATA="$DEMO/data"
BIN="$ROOT/build/tools"

service_running() { [ -f "$DEMO/service.pid" ] && kill -0 "$(cat "$DEMO/service.pid")" 2>/dev/null; }

stop_service() {
  if service_running; then
    kill "$(cat "$DEMO/service.pid")" 2>/dev/null || true
    for _ in $(seq 50); do service_running || break; sleep 0.1; done
  fi
  rm -f "$DEMO/service.pid"
}

# Signs the demo operator in and asks the service to make a manifest current, as the publishing page does.
publish() {
  local manifest_url=$1 password token answer
  password=$(sed -n 's/^operador=//p' "$SERVICE_DIR/credentials")
  answer=$(curl -sS -H 'Content-Type: application/json' \
    --data "$(printf '{"name":"operador","passwd":"%s"}' "$password")" "$BASE/auth/login")
  token=$(printf '%s' "$answer" | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
  [ -n "$token" ] || { echo "demo: operator sign-in failed: $answer" >&2; return 1; }
  curl -sS -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
    --data "$(printf '{"manifestUrl":"%s"}' "$manifest_url")" "$BASE/manifest/update"
  echo
}

case "$COMMAND" in
  stop) stop_service; echo "demo: service stopped"; exit 0 ;;
  switch-to-v2)
    service_running || { echo "demo: no demo service is running (start it with scripts/demo.sh)" >&2; exit 1; }
    publish "$BASE/files/manifests/1.1.0.json"
    echo "demo: the service now publishes 1.1.0; the launcher updates on its next check (reopen the home screen)."
    exit 0 ;;
esac

if [ "$BUILD" = 1 ]; then ./scripts/build.sh; fi
for tool in game-service/game-service manifest-builder/manifest-builder demo-data/demo-data; do
  [ -x "$BIN/$tool" ] || { echo "demo: $BIN/$tool is missing; run without --no-build" >&2; exit 1; }
done
mkdir -p "$DEMO"
stop_service

# The game data is generated once per scale (and again when the generator changes).
STAMP="$DATA/.generated-scale-$SCALE"
if [ ! -f "$STAMP" ] || [ "$BIN/demo-data/demo-data" -nt "$STAMP" ] || [ "$BIN/stand-in-client" -nt "$STAMP" ]; then
  echo "demo: generating the demo game data (two versions, scale $SCALE) in $DATA"
  rm -rf "$DATA"
  client_args=()
  [ -x "$BIN/stand-in-client" ] && client_args=(--client "$BIN/stand-in-client")
  "$BIN/demo-data/demo-data" --out "$DATA" --scale "$SCALE" "${client_args[@]}"
  touch "$STAMP"
fi
mkdir -p "$DATA/manifests"
for v in 1.0.0 1.1.0; do
  "$BIN/manifest-builder/manifest-builder" --root "$DATA/$v" --version "$v" --base-url "$BASE/files/$v" \
    --out "$DATA/manifests/$v.json"
done

# A fresh database with two accounts whose password is made now and shown below.
rm -rf "$SERVICE_DIR"
mkdir -p "$SERVICE_DIR"
umask_before=$(umask); umask 077
PASSWORD=$(head -c 12 /dev/urandom | base64 | tr -d '/+=' | cut -c1-12)
printf 'jogador=%s\noperador=%s\n' "$PASSWORD" "$PASSWORD" > "$SERVICE_DIR/credentials"
umask "$umask_before"
service=("$BIN/game-service/game-service" --data-dir "$SERVICE_DIR" --files-dir "$DATA" --port "$PORT")
GAME_SERVICE_NEW_PASSWORD=$PASSWORD "${service[@]}" add-user --name jogador --email jogador@velquo.local >/dev/null
GAME_SERVICE_NEW_PASSWORD=$PASSWORD "${service[@]}" add-user --name operador --email operador@velquo.local --operator >/dev/null
"${service[@]}" publish-manifest "$DATA/manifests/$GAME_VERSION.json"

# Demo mode: the demo gateways complete every order by themselves, so the store can be tried without paying.
"${service[@]}" --demo-mode true > "$DEMO/service.log" 2>&1 &
echo $! > "$DEMO/service.pid"
for _ in $(seq 100); do
  curl -s -o /dev/null "$BASE/updater/windows-x86_64/0.6.0?tenantId=4" && break
  service_running || { echo "demo: the service did not start:" >&2; cat "$DEMO/service.log" >&2; exit 1; }
  sleep 0.1
done
echo "demo: game service on $BASE (log: $DEMO/service.log)"

PROJECT="$DEMO/project-$(date +%Y%m%d-%H%M%S)"
mkdir -p "$PROJECT"
LAUNCHER=""
for candidate in "$ROOT/build/src/updater" "$ROOT/build/updater" "$ROOT/build/src/host/updater"; do
  [ -x "$candidate" ] && { LAUNCHER=$candidate; break; }
done

cat <<INFO

  Sign in with   jogador / $PASSWORD     (operator: operador / $PASSWORD, publishing page /web-login)
  Project folder $PROJECT
  Game version   $GAME_VERSION published; run "scripts/demo.sh switch-to-v2" to publish 1.1.0 and watch an update.

INFO

if [ -z "$LAUNCHER" ]; then
  echo "demo: the launcher is not built yet (build/src/updater); the service stays up until 'scripts/demo.sh stop'."
  exit 0
fi

export UPDATER_API_BASE="$BASE" UPDATER_RELEASE_BASE="$BASE" UPDATER_FILE_HOSTS="$BASE" \
  UPDATER_AVATAR_URL="$BASE/avatar" UPDATER_PANEL_HOST="painel.velquo.local" \
  STAND_IN_STAY_SECONDS=30  # the stand-in game client stays up long enough to be seen running
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  (cd "$PROJECT" && "$LAUNCHER") || true
  stop_service
else
  command -v xvfb-run >/dev/null || { echo "demo: no display and no xvfb-run (scripts/setup.sh installs it)" >&2; stop_service; exit 1; }
  SHOT="$DEMO/screenshot.png"
  echo "demo: no display found; running the launcher under Xvfb for $SECONDS_HEADLESS s, screenshot in $SHOT"
  (cd "$PROJECT" && xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
      "$1" & pid=$!
      sleep "$2"
      import -window root "$3" || echo "demo: screenshot failed" >&2
      kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true' _ "$LAUNCHER" "$SECONDS_HEADLESS" "$SHOT") || true
  stop_service
  [ -f "$SHOT" ] && echo "demo: screenshot saved to $SHOT"
fi
