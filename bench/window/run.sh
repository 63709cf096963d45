#!/usr/bin/env bash
# Window benchmarks (start-up to first paint, bridge round trip, 1 MiB payloads) under Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
exec xvfb-run -a -s "-screen 0 1280x800x24" node bench.mjs
