#!/usr/bin/env bash
# Linux players' launcher updates through the operator's apt repository: version N of the launcher's
# package (the build's own launcher and sidecar, with the source entry and key the operator's package
# carries, from packaging/linux/apt.sources.in) is published with tools/release-tool/apt-repository.sh
# and installed from the repository into a throwaway root with apt-get -o Dir=...; then N+1 is published
# and `apt-get upgrade`, with only the source entry the package installed, takes it.
#   tests/packaging/apt_upgrade.sh BUILD_DIR
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: apt_upgrade.sh BUILD_DIR}" && pwd)
mkdir -p "$build/apt-upgrade"
work=$(mktemp -d "$build/apt-upgrade/run.XXXXXX")
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "apt-upgrade: $*" >&2; exit 1; }
tool=$repo/tools/release-tool/apt-repository.sh
name=velquo-launcher-aptcheck

port=$(node -e "const s = require('net').createServer().listen(0, '127.0.0.1', () => { console.log(s.address().port); s.close(); })")
address="http://127.0.0.1:$port/apt/"
APT_KEY_UNPROTECTED=1 "$tool" keygen "$work/gnupg" "Launcher apt test <apt@example.invalid>" "$work/archive-key.gpg" >/dev/null
# Not the operator's key: a second keygen into the same home is refused.
APT_KEY_UNPROTECTED=1 "$tool" keygen "$work/gnupg" "Other <o@example.invalid>" "$work/other.gpg" 2>/dev/null && fail "a second key was made"

# The package of one version, as the operator's build makes it (cmake/Packaging.cmake).
package() {
  local version=$1 tree=$work/tree-$1
  install -D -m 0755 "$build/src/updater" "$tree/usr/lib/$name/updater"
  install -D -m 0755 "$build/tools/updater-service" "$tree/usr/lib/$name/updater-service"
  mkdir -p "$tree/usr/bin" "$tree/etc/apt/sources.list.d" "$tree/DEBIAN"
  ln -s "../lib/$name/updater" "$tree/usr/bin/$name"
  sed -e "s#@UPDATER_APT_REPOSITORY@#$address#; s#@UPDATER_PACKAGE_NAME@#$name#" "$repo/packaging/linux/apt.sources.in" \
    >"$tree/etc/apt/sources.list.d/$name.sources"
  install -D -m 0644 "$work/archive-key.gpg" "$tree/usr/share/keyrings/$name-archive-keyring.gpg"
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: Test <t@example.invalid>\nDescription: launcher\n' \
    "$name" "$version" "$(dpkg --print-architecture)" >"$tree/DEBIAN/control"
  echo "/etc/apt/sources.list.d/$name.sources" >"$tree/DEBIAN/conffiles"
  dpkg-deb --root-owner-group -Zgzip -z1 --build "$tree" "$work/${name}_$version.deb" >/dev/null
}
package 0.6.0
package 0.7.0
mkdir -p "$work/www/apt"
"$tool" publish "$work/gnupg" "$work/www/apt" "$work/${name}_0.6.0.deb" >/dev/null
"$tool" publish "$work/gnupg" "$work/www/apt" "$work/${name}_0.6.0.deb" 2>/dev/null && fail "the same version was published twice"
(cd "$work/www" && exec python3 -m http.server --bind 127.0.0.1 "$port") >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do curl -sf -o /dev/null "$address/Release" && break; sleep 0.1; done

# A throwaway root: apt's state and dpkg's database there, the host's apt and dpkg programs.
root=$work/root
mkdir -p "$root/etc/apt/sources.list.d" "$root/etc/apt/preferences.d" "$root/etc/apt/apt.conf.d" "$root/var/lib/apt/lists/partial" \
  "$root/var/cache/apt/archives/partial" "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
touch "$root/var/lib/dpkg/status"
apt_in_root() {
  apt-get -q -o Dir="$root" -o Dir::State::status="$root/var/lib/dpkg/status" -o Dir::Bin::dpkg=/usr/bin/dpkg \
    -o Dir::Bin::methods=/usr/lib/apt/methods -o Dir::Log="$root/var/log" -o Debug::NoLocking=1 \
    -o DPkg::Options::=--root="$root" -o DPkg::Options::=--log="$root/var/log/dpkg.log" -o DPkg::Options::=--force-not-root \
    -o APT::Sandbox::User=root -o Acquire::Languages=none "$@"
}
installed() { dpkg-query --admindir="$root/var/lib/dpkg" -W -f '${Version}' "$name" 2>/dev/null; }

# First install: the player adds the repository by hand once (the same entry and key as the package's),
# or installs the downloaded package; from then on the package's own entry is used.
sed "s#Signed-By: /#Signed-By: $root/#" "$repo/packaging/linux/apt.sources.in" |
  sed -e "s#@UPDATER_APT_REPOSITORY@#$address#; s#@UPDATER_PACKAGE_NAME@#$name#" >"$root/etc/apt/sources.list.d/first.sources"
install -D -m 0644 "$work/archive-key.gpg" "$root/usr/share/keyrings/$name-archive-keyring.gpg"
apt_in_root update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get update of version 0.6.0"; }
apt_in_root install -y "$name" >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "installing version 0.6.0"; }
[ "$(installed)" = 0.6.0 ] || fail "0.6.0 is not installed: $(installed)"
rm "$root/etc/apt/sources.list.d/first.sources"
[ -f "$root/etc/apt/sources.list.d/$name.sources" ] || fail "the package did not install its source entry"
[ -f "$root/usr/share/keyrings/$name-archive-keyring.gpg" ] || fail "the package did not install the repository's key"

# apt reads the entry's Signed-By as a path of the system it runs on: in this root, the same file there.
sed -i "s#Signed-By: /#Signed-By: $root/#" "$root/etc/apt/sources.list.d/$name.sources"
"$tool" publish "$work/gnupg" "$work/www/apt" "$work/${name}_0.7.0.deb" >/dev/null
apt_in_root update >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get update after publishing 0.7.0"; }
apt_in_root upgrade -y >>"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; fail "apt-get upgrade"; }
[ "$(installed)" = 0.7.0 ] || { cat "$work/apt.log" >&2; fail "apt-get upgrade did not take 0.7.0: $(installed)"; }

# A release signed by another key (someone with the server but not the operator's key) is not taken.
APT_KEY_UNPROTECTED=1 "$tool" keygen "$work/intruder" "Intruso <i@example.invalid>" "$work/intruder.gpg" >/dev/null
package 0.8.0
"$tool" publish "$work/intruder" "$work/www/apt" "$work/${name}_0.8.0.deb" >/dev/null
apt_in_root update >>"$work/apt.log" 2>&1 || true
apt_in_root upgrade -y >>"$work/apt.log" 2>&1 || true
[ "$(installed)" = 0.7.0 ] || { cat "$work/apt.log" >&2; fail "apt took a release signed by another key: $(installed)"; }
echo "apt-upgrade: 0.6.0 installed from the signed repository, 0.7.0 taken by apt-get upgrade, 0.8.0 signed by another key refused"
