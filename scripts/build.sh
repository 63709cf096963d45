#!/usr/bin/env bash
# Set-up and build of everything: Debian packages, the UI's packages and bundle, the host and tools.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
if [ -f ui/package.json ]; then
  (cd ui && npm run build --silent)
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build build -j"$(nproc)"
