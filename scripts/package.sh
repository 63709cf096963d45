#!/usr/bin/env bash
# The Release build of what players get (the launcher and its sidecar, nothing else) in build-release/,
# its Debian package, and a check of that package unpacked in a throwaway root. Expects ui/dist (made by
# scripts/build.sh). Prints the package's path; non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-release
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BUILD_TESTS=OFF ${PACKAGE_CMAKE_ARGS:-} >/dev/null
cmake --build "$out" -j"$(nproc)" --target updater updater-service
(cd "$out" && cpack -G DEB -B "$PWD/package" >/dev/null)
version=$(head -n1 VERSION)
deb=$(ls "$out"/package/velquo-launcher_"$version"_*.deb)

root=$(mktemp -d "$PWD/$out/unpacked.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "package: $*" >&2; exit 1; }
for f in usr/lib/velquo-launcher/updater usr/lib/velquo-launcher/updater-service; do
  [ -x "$root/$f" ] || fail "$f is missing or not executable"
done
[ "$(readlink "$root/usr/bin/velquo-launcher")" = ../lib/velquo-launcher/updater ] || fail "usr/bin/velquo-launcher does not lead to the launcher"
grep -q '^Exec=velquo-launcher$' "$root/usr/share/applications/velquo-launcher.desktop" || fail "desktop entry"
[ -s "$root/usr/share/icons/hicolor/scalable/apps/velquo-launcher.svg" ] || fail "icon"
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in *libwebkit2gtk-4.1-0*) ;; *) fail "Depends does not name WebKitGTK: $depends" ;; esac
[ "$("$root/usr/bin/velquo-launcher" --version)" = "updater $version" ] || fail "the installed launcher does not say version $version"
"$root/usr/lib/velquo-launcher/updater-service" --help >/dev/null || fail "updater-service --help"
# A Release build carries no test hooks and no other programs.
[ "$(find "$root" -type f | wc -l)" -eq 4 ] || fail "unexpected files: $(cd "$root" && find . -type f)"
echo "$deb"
