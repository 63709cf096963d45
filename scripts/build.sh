#!/usr/bin/env bash
# Set-up and build of everything: Debian packages, the UI's packages and bundle, the host and tools.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
if [ -f ui/package.json ]; then
  (cd ui && npm run build --silent)
fi
# WARNINGS_AS_ERRORS=ON (scripts/test.sh sets it) makes every warning an error; left unset, the cached
# choice of build/ stays.
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${WARNINGS_AS_ERRORS:+-DUPDATER_WARNINGS_AS_ERRORS=$WARNINGS_AS_ERRORS} >/dev/null
cmake --build build -j"$(nproc)"
