#!/usr/bin/env bash
# The fresh install from a game service held to a fixed total speed (25 and 100 MB/s; BENCH_RATES=25,100 in MB/s),
# the launcher in its real window under Xvfb against curl --parallel (bench.mjs), on
# bench/window-update's data and scratch folder (its run.sh prepares both). BENCH_LINK_LARGE=1: one archive of
# 1.5 GiB through a line of 2,400 KiB/s instead (about 11 minutes; its data goes to build/bench-data).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BENCH_SCRIPT="$HERE/bench.mjs" exec "$HERE/../window-update/run.sh"
