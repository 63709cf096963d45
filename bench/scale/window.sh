#!/usr/bin/env bash
# bench/scale's fresh installs in the launcher's real window under Xvfb, beside curl --parallel
# (window.mjs), on bench/window-update's scratch folder (in memory when /dev/shm has room).
# BENCH_SCALE_MAX=10000 stops after 10,000 files.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BENCH_SCRIPT="$HERE/window.mjs" exec "$HERE/../window-update/run.sh"
