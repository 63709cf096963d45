#!/usr/bin/env bash
exec "$(dirname "$0")/../../build/bench/downloads_bench"
