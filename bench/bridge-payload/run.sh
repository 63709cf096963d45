#!/usr/bin/env bash
exec "$(dirname "$0")/../../build/bench/bridge_payload_bench" "$@"
