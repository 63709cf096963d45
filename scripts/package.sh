#!/usr/bin/env bash
# The Release build of the whole tree (the launcher and its sidecar, the game service, the manifest
# builder and the release tool, as an operator builds them) in build-release/, the Debian package of what
# players get, and a check of that package unpacked in a throwaway root. Expects ui/dist (made by
# scripts/build.sh). Prints the package's path; non-zero on any failure.
#
#   scripts/package.sh [--settings operator.json]
#
# --settings: an operator's own launcher (packaging/operator.example.json: addresses, public keys, product
# name, icon), built in build-operator/ so that the settings never leak into another build; with the
# mingw-w64 toolchain present, the Windows programs and installer are built in Release with the same
# settings too, in build-operator-windows/ (scripts/build-windows.sh). PACKAGE_CMAKE_ARGS adds further
# CMake arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-release
settings_args=()
settings=""
while [ $# -gt 0 ]; do
  case "$1" in
    --settings)
      [ $# -ge 2 ] && [ -f "$2" ] || { echo "package: --settings needs an existing file" >&2; exit 2; }
      settings=$(realpath "$2")
      settings_args=(-DUPDATER_OPERATOR_SETTINGS="$settings")
      out=build-operator
      shift 2 ;;
    *) echo "usage: scripts/package.sh [--settings operator.json]" >&2; exit 2 ;;
  esac
done

# shellcheck disable=SC2086
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_TESTS=OFF "${settings_args[@]}" ${PACKAGE_CMAKE_ARGS:-} >/dev/null
cmake --build "$out" -j"${JOBS:-$(nproc)}"
(cd "$out" && cpack -G DEB -B "$PWD/package" >/dev/null)
version=$(head -n1 VERSION)
name=$(sed -n 's/^UPDATER_PACKAGE_NAME:STRING=//p' "$out/CMakeCache.txt")
deb=$(ls "$out"/package/"$name"_"$version"_*.deb)

root=$(mktemp -d "$PWD/$out/unpacked.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "package: $*" >&2; exit 1; }
for f in usr/lib/"$name"/updater usr/lib/"$name"/updater-service; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
[ "$(readlink "$root/usr/bin/$name")" = ../lib/"$name"/updater ] || fail "usr/bin/$name does not lead to the launcher"
grep -q "^Exec=$name\$" "$root/usr/share/applications/$name.desktop" || fail "desktop entry"
[ -s "$root/usr/share/icons/hicolor/scalable/apps/$name.svg" ] || fail "icon"
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libwebkit2gtk-4.1-0*) ;; *) fail "Depends does not name WebKitGTK: $depends" ;; esac
[ "$("$root/usr/bin/$name" --version)" = "updater $version" ] || fail "the installed launcher does not say version $version"
"$root/usr/lib/$name/updater-service" --help >/dev/null || fail "updater-service --help"
# A Release build carries no test hooks and no other programs; with the operator's apt repository, its
# source entry and key.
files=4
if [ -f "$root/etc/apt/sources.list.d/$name.sources" ]; then
  [ -s "$root/usr/share/keyrings/$name-archive-keyring.gpg" ] || fail "the apt source entry without its key"
  grep -q "^Signed-By: /usr/share/keyrings/$name-archive-keyring.gpg$" "$root/etc/apt/sources.list.d/$name.sources" || fail "apt source entry"
  files=6
fi
[ "$(find "$root" -type f | wc -l)" -eq "$files" ] || fail "unexpected files: $(cd "$root" && find . -type f)"
# The operator's tools of the same Release build answer.
"$out/tools/game-service/game-service" --help >/dev/null || fail "game-service --help"
"$out/tools/updater-release" --help >/dev/null || fail "updater-release --help"

report=$("$root/usr/bin/$name" --version --verbose)
if [ -n "$settings" ]; then
  echo "package: the launcher for $settings carries:" >&2
  sed 's/^/  /' <<<"$report" >&2
  if command -v x86_64-w64-mingw32-g++ >/dev/null; then
    # The players' Windows programs and installer: a Release build (no test hooks, no settings from the
    # environment) in a folder of its own, sharing the cross-built libraries of build-windows/deps.
    windows_out=$out-windows
    WINDOWS_BUILD_DIR=$windows_out BUILD_TYPE=Release WINDOWS_DEPS_DIR="${WINDOWS_DEPS_DIR:-build-windows/deps}" \
      WINDOWS_CMAKE_ARGS="${WINDOWS_CMAKE_ARGS:-} -DUPDATER_BUILD_TESTS=OFF -DUPDATER_OPERATOR_SETTINGS=$settings" \
      ./scripts/build-windows.sh >&2 || fail "the Windows build with $settings"
    windows_report=$("$out/tools/updater-release" settings "$windows_out/bin/updater.exe") || fail "the settings of $windows_out/bin/updater.exe"
    grep -q '^settings from the environment: no$' <<<"$windows_report" || fail "$windows_out/bin/updater.exe is not a Release build"
    [ "$(sed -n 's/^api base: //p' <<<"$windows_report")" = "$(sed -n 's/^api base: //p' <<<"$report")" ] \
      || fail "the Windows launcher carries another API base than the Linux one"
    ls "$windows_out"/velquo-launcher-setup-"$version".exe >/dev/null || fail "the Windows installer is missing"
    echo "package: the Windows programs (Release) with the same settings are in $windows_out/bin, the installer in $windows_out/" >&2
  fi
fi
if grep -q '^update public key: (none)$' <<<"$report"; then
  cat >&2 <<'EOF'
package: ************************************************************************************
package: WARNING: this launcher has no update public key (UPDATER_UPDATE_PUBKEY is empty).
package: It refuses every launcher update: players would have to reinstall by hand. Give the key
package: (updatePublicKey of the settings file, from `updater-release pubkey-setting release.pub`).
package: ************************************************************************************
EOF
fi
echo "$deb"
