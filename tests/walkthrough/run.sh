#!/usr/bin/env bash
# docs/operating.md as an operator follows it: its blocks marked "bash walkthrough" run in order, in one
# shell, against the real game service and a real nginx with TLS on 127.0.0.1, so the document cannot
# drift from the code. What stands in for a server of one's own:
#   - a throwaway root folder stands for / (every /etc/, /srv/, /var/ and /usr/local/bin in the blocks and
#     in the copies of deploy/ points into it), and the build folder for build-release/ and for the
#     operator's build-operator/: a test build, which is given the operator's update key and API base
#     through the environment once the walkthrough has made the key (publish is told it may take such a
#     development build);
#   - game.example.com is https://127.0.0.1:PORT, with a certificate made for the run, which the service
#     (fetching through its public name) and curl trust; ports 8787, 443 and 80 are free ports;
#   - sudo, useradd, setpriv, install's owner options, systemctl and nginx are small stand-ins (shims/
#     below): systemctl starts the service from the installed unit file's EnvironmentFile, Environment and
#     ExecStart, and nginx runs as nobody when the test runs as root, so it reads only what it may.
# Then it checks what the walkthrough promises (the payment credited, survived a backup and restore and
# refunded by the support desk, the ban told at sign-in, the audit record, the release announced and
# downloadable through nginx, JSON errors) and the worked HMAC example.
#   tests/walkthrough/run.sh BUILD_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run.sh BUILD_DIR}" && pwd)
mkdir -p "$build/walkthrough"
work=$(mktemp -d "$build/walkthrough/run.XXXXXX")
chmod 755 "$work"
root=$work/root shims=$work/shims checkout=$work/checkout
mkdir -p "$shims" "$checkout" "$work/nginx/logs" "$work/nginx/tmp"
# What a fresh Debian 12 server has, and the certificate step of the walkthrough.
mkdir -p "$root/usr/local/bin" "$root/etc/systemd/system" "$root/etc/ssl/game-service" "$root/etc/nginx/conf.d" \
  "$root/var/lib" "$root/var/backups" "$root/var/log/nginx" "$root/srv"

cleanup() {
  [ -f "$work/service.pid" ] && kill "$(cat "$work/service.pid")" 2>/dev/null || true
  [ -f "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true
  sleep 0.2
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "walkthrough: $*" >&2
  echo "--- service log" >&2; cat "$work/service.log" >&2 2>/dev/null || true
  echo "--- nginx error log" >&2; cat "$work/nginx/logs/error.log" "$root/var/log/nginx/game-service.error.log" >&2 2>/dev/null || true
  exit 1
}

free_port() { node -e "const s = require('net').createServer().listen(0, '127.0.0.1', () => { console.log(s.address().port); s.close(); })"; }
service_port=$(free_port) https_port=$(free_port) http_port=$(free_port)
public="127.0.0.1:$https_port"
cert=$root/etc/ssl/game-service/fullchain.pem
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$root/etc/ssl/game-service/privkey.pem" -out "$cert" 2>/dev/null
# nginx's master reads the key as root on a server; here nginx may run as nobody.
chmod 644 "$root/etc/ssl/game-service/privkey.pem"

# The server's paths and names as this run has them.
rewrite() {
  sed -e "s#/etc/#$root/etc/#g; s#/srv/#$root/srv/#g; s#/var/#$root/var/#g; s#/usr/local/bin#$root/usr/local/bin#g" \
      -e "s#game\.example\.com#$public#g; s#8787#$service_port#g" \
      -e "s#listen 443 ssl http2;#listen 127.0.0.1:$https_port ssl http2;#; /listen \[::\]:443/d" \
      -e "s#listen 80;#listen 127.0.0.1:$http_port;#; /listen \[::\]:80;/d"
}

# The operator's checkout: deploy/ as the server will have it, the Release build, and a game folder.
cp "$repo/VERSION" "$checkout/"
mkdir -p "$checkout/deploy/nginx"
for f in game-service.env.example game-service.service catalogue.example.json nginx/game-service.conf; do
  rewrite <"$repo/deploy/$f" >"$checkout/deploy/$f"
done
ln -s "$build" "$checkout/build-release"
ln -s "$build" "$checkout/build-operator"
ln -s "$repo/packaging" "$checkout/packaging"
# cp packaging/operator.example.json operator.json, with this run's public name.
rewrite <"$repo/packaging/operator.example.json" >"$checkout/operator.json"
mkdir -p "$checkout/meu-jogo/Velquo/x64" "$checkout/meu-jogo/Velquo/data"
head -c 300000 /dev/urandom >"$checkout/meu-jogo/Velquo/data/pacote.pck"
echo 'Velquo' >"$checkout/meu-jogo/Velquo/x64/leia-me.txt"

# The stand-ins.
cat >"$shims/sudo" <<'EOF'
#!/bin/sh
[ "$1" = -u ] && shift 2
exec "$@"
EOF
printf '#!/bin/sh\nexit 0\n' >"$shims/useradd"
cat >"$shims/setpriv" <<'EOF'
#!/bin/sh
while [ $# -gt 0 ]; do case "$1" in --*) shift ;; *) break ;; esac; done
exec "$@"
EOF
cat >"$shims/install" <<'EOF'
#!/usr/bin/env bash
# Owners are the server's users, which this run does not have.
args=()
while [ $# -gt 0 ]; do case "$1" in -o|-g) shift 2 ;; *) args+=("$1"); shift ;; esac; done
exec /usr/bin/install "${args[@]}"
EOF
cat >"$shims/curl" <<EOF
#!/bin/sh
exec /usr/bin/curl --cacert "$cert" "\$@"
EOF
cat >"$shims/systemctl" <<EOF
#!/usr/bin/env bash
set -euo pipefail
unit=$root/etc/systemd/system/game-service.service
start_service() {
  mkdir -p -m 0700 $root/var/lib/game-service
  local env_file exec_start
  env_file=\$(sed -n 's/^EnvironmentFile=//p' "\$unit")
  exec_start=\$(sed -n 's/^ExecStart=//p' "\$unit")
  (
    set -a
    . "\$env_file"
    while read -r assignment; do export "\$assignment"; done < <(sed -n 's/^Environment=//p' "\$unit")
    export SSL_CERT_FILE=$cert
    umask 0077
    exec \$exec_start
  ) >>$work/service.log 2>&1 &
  echo \$! >$work/service.pid
  for _ in \$(seq 100); do
    /usr/bin/curl -sf -o /dev/null http://127.0.0.1:$service_port/health && return 0
    kill -0 "\$(cat $work/service.pid)" 2>/dev/null || { echo "game-service did not start" >&2; cat $work/service.log >&2; return 1; }
    sleep 0.1
  done
  echo "game-service did not answer" >&2; return 1
}
stop_service() {
  [ -f $work/service.pid ] || return 0
  local pid; pid=\$(cat $work/service.pid)
  kill "\$pid" 2>/dev/null || true
  while kill -0 "\$pid" 2>/dev/null; do sleep 0.1; done
  rm -f $work/service.pid
}
case "\$*" in
  daemon-reload) ;;
  "enable --now game-service"|"start game-service") start_service ;;
  "stop game-service") stop_service ;;
  "restart game-service") stop_service; start_service ;;
  "reload nginx") $shims/nginx ;;
  *) echo "systemctl stand-in: \$* is not played here" >&2; exit 1 ;;
esac
EOF
# nginx as a distribution sets it up: a main file that includes conf.d/, with writable temporary folders.
cat >"$work/nginx/nginx.conf" <<EOF
daemon on;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  access_log off;
  client_body_temp_path $work/nginx/tmp/body;
  proxy_temp_path $work/nginx/tmp/proxy;
  fastcgi_temp_path $work/nginx/tmp/fastcgi;
  uwsgi_temp_path $work/nginx/tmp/uwsgi;
  scgi_temp_path $work/nginx/tmp/scgi;
  include $root/etc/nginx/conf.d/*.conf;
}
EOF
as_nginx=""
if [ "$(id -u)" = 0 ]; then
  # Run as nobody, like nginx's workers: it must be able to read the files and releases folders.
  chown -R nobody "$work/nginx" "$root/var/log/nginx"
  as_nginx="/usr/bin/setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
cat >"$shims/nginx" <<EOF
#!/bin/sh
if [ "\${1:-}" = -t ]; then exec $as_nginx /usr/sbin/nginx -q -t -p $work/nginx -c $work/nginx/nginx.conf; fi
if [ -f $work/nginx/nginx.pid ] && kill -0 "\$(cat $work/nginx/nginx.pid)" 2>/dev/null; then
  exec $as_nginx /usr/sbin/nginx -p $work/nginx -c $work/nginx/nginx.conf -s reload
fi
$as_nginx /usr/sbin/nginx -p $work/nginx -c $work/nginx/nginx.conf
for _ in \$(seq 50); do /usr/bin/curl -sk -o /dev/null https://$public/ && exit 0; sleep 0.1; done
echo "nginx did not start" >&2; exit 1
EOF
chmod 755 "$shims"/*

# The document's blocks, in order.
script=$work/walkthrough.sh
{
  echo 'set -euo pipefail'
  awk '/^```bash walkthrough$/ { on = 1; print "echo \"--- walkthrough block " ++n "\" >&2"; next } /^```/ { on = 0 } on' "$repo/docs/operating.md" | rewrite |
    sed -e 's#^updater-release pubkey-setting release.pub$#&\nexport UPDATER_UPDATE_PUBKEY=$(updater-release pubkey-setting release.pub) UPDATER_API_BASE=https://'"$public"'#' \
        -e 's#updater-release publish #updater-release publish --allow-development-build #'
} >"$script"
grep -q '^export UPDATER_UPDATE_PUBKEY' "$script" || fail "docs/operating.md no longer prints the launcher's update key setting"
[ "$(grep -c '^echo "--- walkthrough block' "$script")" -ge 8 ] || fail "docs/operating.md has lost its walkthrough blocks"
(cd "$checkout" && PATH="$shims:$root/usr/local/bin:$PATH" bash "$script") >"$work/walkthrough.out" 2>&1 \
  || { cat "$work/walkthrough.out" >&2; fail "a walkthrough command failed (above)"; }
out=$(cat "$work/walkthrough.out")

# What the walkthrough promises.
check() { grep -q -- "$2" <<<"$1" || { echo "$out" >&2; fail "expected '$2' in: $1"; }; }
gs() { (set -a; . "$root/etc/game-service/game-service.env"; "$root/usr/local/bin/game-service" --data-dir "$root/var/lib/game-service" "$@"); }
order=$(gs orders show 1)
check "$order" 'status     refunded'
check "$order" 'paid by    notification'
check "$(gs players list)" 'maria'
check "$out" 'Sua conta está suspensa até .* (horário de Brasília). Motivo: uso de programas ilegais'
check "$out" 'order 1 refunded; 1000 cash taken back from maria, balance now 0 cash'
audit=$(gs audit --player maria)
for action in 'orders refund' 'players grant' 'players ban' 'players unban'; do check "$audit" "ana *$action *maria"; done
grep -Eq '"version": ?"'"$(cat "$repo/VERSION")"'"' <<<"$out" || { echo "$out" >&2; fail "the update check did not announce the release"; }
cmp -s "$checkout/updater.download" "$build/src/updater" || fail "the release downloaded through nginx is not the published file"
# The loopback build (no update key, the API base 127.0.0.1) is never published for players.
refused=$(cd "$checkout" && echo 'frase da chave de versões' | env -u UPDATER_UPDATE_PUBKEY -u UPDATER_API_BASE \
  "$root/usr/local/bin/updater-release" publish --allow-development-build --key release.key --version "$(cat VERSION)" \
  --platform linux-x86_64 --url "https://$public/releases/updater" --settings operator.json --out "$work/default.json" \
  build-release/src/updater 2>&1) && fail "the default build was published: $refused"
check "$refused" 'carries no update public key'
[ ! -e "$work/default.json" ] || fail "a record was written for the default build"
ccurl() { /usr/bin/curl --cacert "$cert" -s "$@"; }
for path in /files/manifests/1.0.0.json /releases/nothing-here /files/1.0.0/missing.pck; do
  answer=$(ccurl -w ' %{http_code}' "https://$public$path")
  case "$path:$answer" in
    /files/manifests/*'"success":false'*' 401' | /releases/*'"success":false'*' 404') ;;
    /files/1.0.0/*' 401') ;;  # without a token, a missing file is not told apart
    *) fail "nginx answered $path with $answer, not a JSON error" ;;
  esac
done
grep -q 'trusted-proxies' "$work/service.log" && fail "the documented service warns about its proxy setting"
grep -q 'the store is empty' "$work/service.log" || fail "the new store's first start did not warn that it is empty"

# The worked example of the payment signature is what openssl computes.
doc=$(tr '\n' ' ' <"$repo/docs/operating.md")
secret=$(sed -n 's/.*Worked example: with the secret `\([^`]*\)`.*/\1/p' <<<"$doc")
body=$(sed -n 's/.*Worked example: with the secret `[^`]*` and the body *`\([^`]*\)`.*/\1/p' <<<"$doc")
hex=$(sed -n 's/.*so the header is `X-Payment-Signature: sha256=\([0-9a-f]*\)`.*/\1/p' <<<"$doc")
[ -n "$secret" ] && [ -n "$body" ] && [ -n "$hex" ] || fail "the worked example of the payment signature is gone"
[ "$(printf '%s' "$body" | openssl dgst -sha256 -hmac "$secret" -r | cut -d' ' -f1)" = "$hex" ] || fail "the worked example's signature is wrong"

# The operator's settings file, copied as docs/operating.md says, reaches the launcher's build (the
# configure step of package.sh --settings): what players see, the data folders' name, the package.
cmake -S "$repo" -B "$work/operator-build" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_TESTS=OFF \
  -DUPDATER_OPERATOR_SETTINGS="$checkout/operator.json" >"$work/operator-build.log" 2>&1 \
  || { cat "$work/operator-build.log" >&2; fail "configuring with a copy of packaging/operator.example.json"; }
settings_h=$work/operator-build/src/generated/core/build_settings.h
for expected in "kApiBase = \"https://$public\"" 'kPanelHost = "painel.example.com"' 'kAppIdentifier = "com.example.minhaloja"' \
                'kWindowTitle = "Minha Loja"' 'kSignInTitle = "Minha Loja"' 'kWheelInSidebar = false'; do
  grep -qF "$expected" "$settings_h" || fail "$expected: the settings file is not built in"
done
grep -q '^Name=Minha Loja$' "$work/operator-build/packaging/minhaloja-launcher.desktop" || fail "productName and packageName are not in the desktop entry"
grep -q '^UPDATER_PACKAGE_NAME:STRING=minhaloja-launcher$' "$work/operator-build/CMakeCache.txt" \
  || fail "packageName does not name the package"
grep -q "^UPDATER_ICON:FILEPATH=$repo/packaging/linux/velquo-launcher.svg$" "$work/operator-build/CMakeCache.txt" \
  || grep -q "^UPDATER_ICON:FILEPATH=$checkout/packaging/linux/velquo-launcher.svg$" "$work/operator-build/CMakeCache.txt" \
  || fail "the icon is not taken relative to the settings file"
grep -q 'UPDATER_UPDATE_PUBKEY is empty' "$work/operator-build.log" || fail "an empty update key is not warned about"
echo "walkthrough: every command of docs/operating.md ran, and what it promises holds"
