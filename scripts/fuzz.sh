#!/usr/bin/env bash
# Fuzzes the host's request reader and argument extraction with libFuzzer for a bounded time:
#   scripts/fuzz.sh [seconds]        (default 60, or FUZZ_SECONDS)
# Built with clang in build/fuzz (tests/fuzz is a CMake project of its own), so the main GCC build is
# untouched. Seeds: tests/fuzz/seeds plus a few generated here; what the run learns stays in
# build/fuzz/corpus. Non-zero when an input crashes the target; the input is kept in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-${FUZZ_SECONDS:-60}}"
out=build/fuzz
mkdir -p "$out/corpus" "$out/artifacts" "$out/generated"

cmake -S tests/fuzz -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$out" -j"$(nproc)" >/dev/null

# Seeds too repetitive to keep as files: nesting far past the reader's bound, with and without the
# members that say where to answer.
python3 - "$out/generated" <<'PY'
import sys, pathlib
d = pathlib.Path(sys.argv[1])
ids = ',"cmd":"read_file","callback":1,"error":2,"__invokeKey":"k"}'
(d / "deep-arrays.json").write_text('{"data":' + '[' * 3000 + ']' * 3000 + ids)
(d / "deep-unclosed.json").write_text('{"data":' + '[{"a":' * 1000 + ids)
(d / "many-bytes.json").write_text('{"data":[' + ','.join(str(i % 256) for i in range(2000)) + ']' + ids)
PY

log="$out/fuzz.log"
echo "fuzz: request reader and argument extraction for ${seconds} s (log: $log)"
if ! "$out/request_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -dict=tests/fuzz/request.dict -artifact_prefix="$out/artifacts/" -print_final_stats=1 \
    "$out/corpus" tests/fuzz/seeds "$out/generated" >"$log" 2>&1; then
  tail -n 60 "$log" >&2
  echo "fuzz: the target failed; the input is in $out/artifacts/" >&2
  exit 1
fi
grep -E "^stat::number_of_executed_units|^Done" "$log" || true
