#!/usr/bin/env bash
exec "$(dirname "$0")/../../build/bench/bench-bridge-payload" "${BRIDGE_PAYLOAD_ITERATIONS:-20}"
