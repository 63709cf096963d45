#!/usr/bin/env bash
exec "$(dirname "$0")/../../build/bench/dispatcher_bench"
