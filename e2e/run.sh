#!/usr/bin/env bash
# End-to-end suite: the launcher in its real window under Xvfb, driven through WebKitWebDriver.
# Needs the host built in ../build (scripts/build.sh) or in $UPDATER_BUILD_DIR. Exits non-zero when a scenario fails.
#   ./e2e/run.sh [--update-screenshots] [test files...]
set -euo pipefail
cd "$(dirname "$0")"
if [ ! -x "${UPDATER_BIN:-${UPDATER_BUILD_DIR:-../build}/src/updater}" ]; then
  echo "e2e: the host is not built (run scripts/build.sh)" >&2
  exit 1
fi
# No dependencies beyond Node itself, but the lock file keeps it that way.
npm ci --no-audit --no-fund --silent
# Screens are saved under the build folder (build/e2e-screenshots); --update-screenshots saves them
# into the tracked docs/screenshots/ instead, to refresh the pictures there.
if [ "${1:-}" = "--update-screenshots" ]; then
  shift
  export E2E_SCREENSHOT_DIR="$(cd .. && pwd)/docs/screenshots"
fi
# Arguments name the test files to run; without any, every file under tests/ runs.
[ $# -gt 0 ] || set -- tests/
exec xvfb-run -a -s "-screen 0 1280x800x24" node --test --test-concurrency=1 --test-timeout=180000 "$@"
