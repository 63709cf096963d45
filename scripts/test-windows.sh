#!/usr/bin/env bash
# Builds the Windows programs, the Windows test suite and the installer (scripts/build-windows.sh) and
# runs under Wine, headless, in a throwaway prefix under the build folder (with a home folder of its own,
# so that Wine's desktop and start-menu folders stay there too):
#   - the suite (updater_tests.exe); the WinHTTP tests download from the loopback file server, which runs
#     beside Wine as a Linux program (tests/support/file_server_main.cpp);
#   - updater.exe with Microsoft's real WebView2 loader, which finds no runtime under Wine: the program
#     must log that and end with an error within seconds (UPDATER_NO_DIALOGS=1, honoured by test builds
#     only, keeps the message box from waiting for a click);
#   - the installer with /S, then its uninstaller with /S, which must keep a game folder.
#
# Without mingw-w64 or Wine the run is skipped with one line, except on CI (CI=true), where the packages
# are installed and their absence is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${WINDOWS_BUILD_DIR:-build-windows}
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
linux_build=${LINUX_BUILD_DIR:-build}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

if [ "${CI:-}" = "true" ]; then
  ./scripts/setup.sh --windows
fi
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || [ ! -x "$wine" ]; then
  if [ "${CI:-}" = "true" ]; then
    echo "test-windows: mingw-w64 or wine64 is missing on CI" >&2
    exit 1
  fi
  echo "test-windows: skipped (mingw-w64 or wine64 not installed; scripts/setup.sh --windows installs them)"
  exit 0
fi

./scripts/build-windows.sh
# The file server is a Linux program of the Linux build.
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake -S . -B "$linux_build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$linux_build" -j"${JOBS:-$(nproc)}" --target test-file-server updater-release >/dev/null

export WINEPREFIX="$build/wineprefix"
export HOME="$build/test-run/home"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made, no desktop menu entries; no display is needed.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX" "$build/test-run"
mkdir -p "$build/test-run/served" "$HOME/Desktop"

server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

"$linux_build/tests/test-file-server" "$build/test-run/served" > "$build/test-run/server.out" &
server_pid=$!
for _ in $(seq 100); do
  [ -s "$build/test-run/server.out" ] && break
  sleep 0.1
done
UPDATER_TEST_FILE_SERVER=$(head -n1 "$build/test-run/server.out")
# Chunk patches fetch only from the game file hosts of the settings: the file server is one for the run.
UPDATER_FILE_HOSTS=$UPDATER_TEST_FILE_SERVER
export UPDATER_TEST_FILE_SERVER UPDATER_FILE_HOSTS

# One wineserver stays for the whole run, so each program start costs a fraction of a second; the
# prefix is then filled by wineboot (about 10 s).
mkdir -p "$WINEPREFIX"
"$wineserver" -p >/dev/null 2>&1
timeout 180 "$wine" wineboot -i >/dev/null 2>&1 || true
# Windows without a display: Wine's null graphics driver lets the window tests create their windows.
# Wine's desktop takes its driver when it is made, and wineboot made it without a display and so
# without a driver; the wineserver keeps that desktop while programs keep coming, and every window on
# it fails (os error 1400). The server is ended once the driver is set, so that the next program makes a
# new desktop on the null driver.
timeout 60 "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || true
"$wineserver" -k >/dev/null 2>&1 || true
timeout 60 "$wineserver" -w >/dev/null 2>&1 || true
"$wineserver" -p >/dev/null 2>&1
# Left out under Wine, where Wine differs from Windows: appends from many threads are not atomic, and a
# missing file's rename fails with another code than Windows gives.
wine_differs="HostLog.ConcurrentWritersKeepEveryLineWhole:States/PendingUpdate.AppliesFlagAndFiles/current_missing"
status=0
timeout "${WINDOWS_TEST_TIMEOUT:-600}" "$wine" "$build/bin/updater_tests.exe" --gtest_brief=1 --gtest_filter="${GTEST_FILTER:-*}-$wine_differs" || status=$?
if [ "$status" -ne 0 ]; then
  echo "test-windows: the Windows suite failed under Wine (status $status)" >&2
fi

passed=0
failed=0
check() {  # check NAME COMMAND...: one line per check
  if "${@:2}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "test-windows: FAILED: $1" >&2
  fi
}

# updater.exe and its sidecar are window programs (no console, even during a self-update) with the
# application manifest, and load on any Windows: what is newer than Windows 8 is looked up at run time.
for program in updater.exe updater-service.exe; do
  check "$program is a Windows GUI program" \
    sh -c "x86_64-w64-mingw32-objdump -p '$build/bin/$program' | grep -q 'Subsystem.*Windows GUI'"
  for entry in 'PerMonitorV2, PerMonitor' 'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
               'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' '>UTF-8</activeCodePage>'; do
    check "$program's manifest has $entry" grep -aqF "$entry" "$build/bin/$program"
  done
done
check "updater.exe imports no function newer than Windows 8" \
  sh -c "! x86_64-w64-mingw32-objdump -p '$build/bin/updater.exe' | grep -qE 'GetDpiForWindow|SetProcessDpiAwarenessContext|AdjustWindowRectExForDpi|TaskDialogIndirect'"
# Without the WebView2 Runtime it says so and ends with an error.
launcher="$build/test-run/launcher"
mkdir -p "$launcher"
cp "$build/bin/updater.exe" "$build/bin/WebView2Loader.dll" "$launcher/"
started=$SECONDS
launcher_status=0
(cd "$launcher" && UPDATER_NO_DIALOGS=1 timeout 60 "$wine" ./updater.exe >"$launcher/out.txt" 2>&1) || launcher_status=$?
check "updater.exe without a runtime ends with an error (status $launcher_status)" \
  test "$launcher_status" -ne 0 -a "$launcher_status" -ne 124
check "updater.exe without a runtime ends within seconds ($((SECONDS - started)) s)" test $((SECONDS - started)) -le 20
check "updater.exe logs the missing WebView2 Runtime" \
  grep -q "WebView2 Runtime não encontrado" "$launcher/.appconfig/updater.log"

# One launcher per installation. The first start stays at its message box (no runtime, dialogs on); a
# second start of the same installation shows that window and ends at once, without reaching the
# runtime; a copy in another folder is another installation and runs by itself.
rm -f "$launcher/.appconfig/updater.log"
(cd "$launcher" && exec timeout 90 "$wine" ./updater.exe >/dev/null 2>&1) &
first=$!
for _ in $(seq 150); do
  grep -qs "WebView2 Runtime não encontrado" "$launcher/.appconfig/updater.log" && break
  sleep 0.2
done
second_status=0
(cd "$launcher" && UPDATER_NO_DIALOGS=1 timeout 30 "$wine" ./updater.exe >/dev/null 2>&1) || second_status=$?
check "a second start of the same installation ends at once (status $second_status)" test "$second_status" -eq 0
check "a second start of the same installation does not open a window of its own" \
  test "$(grep -c "WebView2 Runtime não encontrado" "$launcher/.appconfig/updater.log")" -eq 1
other="$build/test-run/other-launcher"
mkdir -p "$other"
cp "$launcher/updater.exe" "$launcher/WebView2Loader.dll" "$other/"
other_status=0
(cd "$other" && UPDATER_NO_DIALOGS=1 timeout 30 "$wine" ./updater.exe >/dev/null 2>&1) || other_status=$?
check "another installation's launcher runs beside it (status $other_status)" test "$other_status" -ne 0 -a "$other_status" -ne 124
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true

# The installer and its uninstaller, silent. NSIS's uninstaller runs from a copy in the temporary folder
# and returns before it has finished, so its effects are waited for.
version=$(cat VERSION)
inst="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Velquo Launcher"
start_menu="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VelquoLauncher'
installed() { "$wine" reg query "$uninstall_key" /v DisplayVersion 2>/dev/null | grep -q "$version"; }
not_registered() { ! "$wine" reg query "$uninstall_key" >/dev/null 2>&1; }
shortcuts() { find "$WINEPREFIX/drive_c/users" "$HOME" -name 'Velquo Launcher.lnk' "$@" 2>/dev/null | grep -c .; }
wait_gone() {
  for _ in $(seq 120); do
    [ ! -e "$1" ] && return 0
    sleep 0.5
  done
  return 1
}
timeout 120 "$wine" "$build/velquo-launcher-setup-$version.exe" /S || true
for f in updater.exe updater-service.exe WebView2Loader.dll WebView2Loader.LICENSE.txt uninstall.exe; do
  check "installer puts $f in place" test -f "$inst/$f"
done
check "installer makes the start-menu shortcut" test -f "$start_menu/Velquo Launcher.lnk"
check "installer makes the desktop shortcut" test "$(shortcuts -path '*Desktop*')" -eq 1
check "installer registers the uninstall entry with the launcher's version" installed
# Another operator's build (productName, appIdentifier of its own) installs beside it: its own folder,
# shortcuts and uninstall entry, and its programs carry its name. One more configure of the Windows
# build makes its resource scripts and the installer's settings; its installer is made, as the
# installer target makes it, of this build's programs.
operator_build="$build/test-run/operator-build"
printf '{"productName": "Loja Ávila", "appIdentifier": "com.example.avila"}\n' > "$build/test-run/operator.json"
WINDOWS_CONFIGURE_ONLY=1 WINDOWS_BUILD_DIR="$operator_build" WINDOWS_DEPS_DIR="${WINDOWS_DEPS_DIR:-$build/deps}" \
  WINDOWS_CMAKE_ARGS="-DUPDATER_OPERATOR_SETTINGS=$build/test-run/operator.json" ./scripts/build-windows.sh >/dev/null
for rc in src/generated/updater.rc tools/updater-service.rc; do
  check "the operator's $rc names its product" grep -qF 'VALUE "ProductName", "Loja Ávila"' "$operator_build/$rc"
done
check "the operator's launcher is built with its own uninstall key" \
  grep -qF 'kUninstallId = "com.example.avila"' "$operator_build/src/generated/core/build_settings.h"
makensis -V1 -DVERSION="$version" -DBIN="$build/bin" -DCMAKE_SOURCE="$PWD" -DSETTINGS="$operator_build/installer-settings.nsh" \
  -DOUTFILE="$build/test-run/operator-setup.exe" packaging/windows/installer.nsi
operator_inst="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Loja Ávila"
operator_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\com.example.avila'
timeout 120 "$wine" "$build/test-run/operator-setup.exe" /S || true
check "the operator's installer installs into its own folder" test -f "$operator_inst/updater.exe"
check "the operator's installer makes its own start-menu shortcut" test -f "$start_menu/Loja Ávila.lnk"
check "the operator's installer registers its own uninstall entry" \
  sh -c "'$wine' reg query '$operator_key' /v DisplayVersion 2>/dev/null | grep -q '$version'"
check "the operator's installer leaves the other product's entry alone" installed
timeout 120 "$wine" "$operator_inst/uninstall.exe" /S || true
wait_gone "$operator_inst/uninstall.exe"
check "the operator's uninstaller removes its shortcuts" \
  sh -c "! find '$WINEPREFIX/drive_c/users' '$HOME' -name 'Loja Ávila.lnk' 2>/dev/null | grep -q ."
check "the operator's uninstaller removes its own entry" sh -c "! '$wine' reg query '$operator_key' >/dev/null 2>&1"
check "the operator's uninstaller leaves the other product installed" sh -c "test -f '$inst/updater.exe' && test -f '$start_menu/Velquo Launcher.lnk'"
check "the operator's uninstaller leaves the other product's entry" installed
# The installed launcher brings what it carries up to its own release at its start: a damaged sidecar
# (one a self-update could never mend) and an entry left at an older version.
printf 'damaged' > "$inst/updater-service.exe"
timeout 60 "$wine" reg add "$uninstall_key" /v DisplayVersion /d 0.0.1 /f >/dev/null 2>&1
(cd "$inst" && UPDATER_NO_DIALOGS=1 timeout 60 "$wine" ./updater.exe >/dev/null 2>&1) || true
check "the installed launcher mends the sidecar it carries" cmp -s "$build/bin/updater-service.exe" "$inst/updater-service.exe"
check "the installed launcher leaves no neighbour file" test -z "$(find "$inst" -maxdepth 1 -name '*.tmp*' -o -maxdepth 1 -name '*.new')"
check "the installed launcher puts its version in the uninstall entry" installed

# A self-update of the installed copy, run by its sidecar with the arguments start_update gives it: the
# same launcher built as 0.7.0, signed for windows-x86_64 and served by the file server. The sidecar puts
# it in place and starts it; the new launcher stays at its message box (no runtime, dialogs on) as one
# that opened its window would, and mends the sidecar it carries (here one with bytes appended, which
# still runs, and runs the update) and the entry's version.
keys="$build/test-run/keys"
mkdir -p "$keys" "$build/test-run/served/releases"
"$linux_build/tools/updater-release" keygen --unencrypted "$keys/release.pub" "$keys/release.key" >/dev/null
cp "$build/bin/updater-next.exe" "$build/test-run/served/releases/updater.exe"
"$linux_build/tools/updater-release" sign --version 0.7.0 --platform windows-x86_64 "$keys/release.key" \
  "$build/test-run/served/releases/updater.exe" >/dev/null
printf 'appended' >> "$inst/updater-service.exe"
release_key=$("$linux_build/tools/updater-release" pubkey-setting "$keys/release.pub")
update_status=0
(cd "$inst" && UPDATER_UPDATE_PUBKEY=$release_key timeout 120 "$wine" ./updater-service.exe \
  "$UPDATER_TEST_FILE_SERVER/releases/updater.exe" "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Velquo Launcher\\updater.exe" 0.7.0 >/dev/null 2>&1) || update_status=$?
check "the sidecar updates the installed launcher (status $update_status)" test "$update_status" -eq 0
check "the installed launcher is the new release" cmp -s "$build/bin/updater-next.exe" "$inst/updater.exe"
check "the new launcher mends the sidecar that ran the update" cmp -s "$build/bin/updater-service.exe" "$inst/updater-service.exe"
check "the uninstall entry shows the new version" \
  sh -c "'$wine' reg query '$uninstall_key' /v DisplayVersion 2>/dev/null | grep -q 0.7.0"
timeout 60 "$wine" taskkill /F /IM updater.exe >/dev/null 2>&1 || true
mkdir -p "$inst/element" "$inst/.appconfig"
echo game > "$inst/element/data.pck"
echo '[]' > "$inst/.appconfig/accounts.json"
# The web view's profile, in the data folder named by the launcher's identifier.
data_folder="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/$(sed -n 's/^UPDATER_APP_ID:STRING=//p' "$build/CMakeCache.txt")"
mkdir -p "$data_folder/webview"
echo '{}' > "$data_folder/webview/Local State"
timeout 120 "$wine" "$inst/uninstall.exe" /S || true
wait_gone "$inst/uninstall.exe" && wait_gone "$inst/updater.exe"
for f in updater.exe updater-service.exe WebView2Loader.dll uninstall.exe; do
  check "uninstaller removes $f" test ! -e "$inst/$f"
done
check "uninstaller removes the shortcuts" test "$(shortcuts)" -eq 0
check "uninstaller removes the uninstall entry" not_registered
check "uninstaller keeps the game folder" test -f "$inst/element/data.pck"
check "uninstaller keeps the accounts" test -f "$inst/.appconfig/accounts.json"
check "uninstaller keeps the launcher's data folder" test -f "$data_folder/webview/Local State"
# Asked to, it takes the game and the accounts too.
timeout 120 "$wine" "$build/velquo-launcher-setup-$version.exe" /S || true
timeout 120 "$wine" "$inst/uninstall.exe" /S /PURGE || true
wait_gone "$inst"
check "uninstaller with /PURGE removes the game folder" test ! -e "$inst"
check "uninstaller with /PURGE removes the launcher's data folder" test ! -e "$data_folder"

# The launcher and installer checks' own count.
echo "test-windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || status=1
exit "$status"
