#!/usr/bin/env bash
# Builds the Windows programs and the Windows test suite (scripts/build-windows.sh) and runs the suite
# under Wine, headless, in a throwaway prefix under the build folder. The WinHTTP tests download from the
# loopback file server, which runs beside Wine as a Linux program (tests/support/file_server_main.cpp).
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
cmake --build "$linux_build" -j"${JOBS:-$(nproc)}" --target test-file-server >/dev/null

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts while the prefix is made; no display is needed.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$WINEPREFIX" "$build/test-run"
mkdir -p "$build/test-run/served"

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
"$wineserver" -p
timeout 180 "$wine" wineboot -i >/dev/null 2>&1 || true
# Left out under Wine, where Wine differs from Windows: appends from many threads are not atomic, and a
# missing file's rename fails with another code than Windows gives.
wine_differs="HostLog.ConcurrentWritersKeepEveryLineWhole:States/PendingUpdate.AppliesFlagAndFiles/current_missing"
status=0
timeout "${WINDOWS_TEST_TIMEOUT:-600}" "$wine" "$build/bin/updater_tests.exe" --gtest_brief=1 --gtest_filter="${GTEST_FILTER:-*}-$wine_differs" || status=$?
if [ "$status" -ne 0 ]; then
  echo "test-windows: the Windows suite failed under Wine (status $status)" >&2
fi
exit "$status"
