#!/usr/bin/env bash
# Runs every test: the host's GoogleTest suite, the UI's Vitest suite, the end-to-end suite in the
# real window, the Release build with its Debian package, and the Windows build's suite under Wine.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
# Warnings are errors in every build made here (CI runs this script); an operator's build keeps them warnings.
werror=-DUPDATER_WARNINGS_AS_ERRORS=ON
WARNINGS_AS_ERRORS=ON ./scripts/build.sh
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
# The request reader under libFuzzer, for a bounded time (its own clang build in build/fuzz).
./scripts/fuzz.sh "${FUZZ_SECONDS:-60}" || status=1
if [ -f ui/package.json ]; then
  (cd ui && npm test --silent) || status=1
fi
if [ -x e2e/run.sh ]; then
  ./e2e/run.sh || status=1
fi
# The Release build of the whole tree (once) and the Debian package that players get, checked unpacked.
PACKAGE_CMAKE_ARGS="${PACKAGE_CMAKE_ARGS:-} $werror" ./scripts/package.sh || status=1
WINDOWS_CMAKE_ARGS="${WINDOWS_CMAKE_ARGS:-} $werror" ./scripts/test-windows.sh || status=1
exit $status
