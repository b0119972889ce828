#!/bin/sh
# Builds Lumora and the benchmark, then prints the three figures:
#   ingest rate of "STATE_UPDATE" from 8 concurrent senders (none lost),
#   latency from a send to the first viewer frame that shows it,
#   CPU share and resident memory of the idle service,
#   PING round trip while the serial board is stalled in write time-outs.
# Usage: bench/lumora_ingest/run.sh [build-dir]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
build=${1:-$src/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja >/dev/null
fi
cmake --build "$build" --target Lumora lumora_ingest_bench >/dev/null
exec "$build/bench-bin/lumora_ingest_bench" "$build/root/Lumora"
