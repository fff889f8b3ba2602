#!/usr/bin/env bash
# Runs the benchmarks of a build directory and prints one table: the micro benchmarks, then our
# provider beside the Go-SDK peer (bench/peer, built here and nowhere else) through the host.
#   bench/run.sh BUILD_DIR      (TOFU names the OpenTofu binary)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
: "${TOFU:?TOFU must name the OpenTofu binary}"
OUT=$BUILD/bench-results
mkdir -p "$OUT"

echo "bench: micro benchmarks" >&2
"$BUILD/bench/framework_bench" --benchmark_min_time=0.2 --benchmark_format=json >"$OUT/framework.json"
"$BUILD/bench/emulator_bench" --benchmark_min_time=0.2 --benchmark_format=json >"$OUT/emulator.json"
"$BUILD/bench/provider_bench" --benchmark_min_time=0.2 --benchmark_format=json >"$OUT/provider.json"

PEER=()
echo "bench: building the Go-SDK peer" >&2
if command -v go >/dev/null 2>&1 &&
  (cd "$HERE/peer" && go build -o "$BUILD/bench/peer/terraform-provider-peer" .) >&2; then
  PEER=(--peer "$BUILD/bench/peer/terraform-provider-peer")
else
  echo "bench: the peer could not be built (Go toolchain or module proxy missing): ours only" >&2
fi

python3 "$HERE/host_bench.py" --tofu "$TOFU" --ours "$BUILD/terraform-provider-quorvel" "${PEER[@]}" \
  --emulator "$BUILD/emulator/quorvel-emulator" --meter "$BUILD/bench/plugin_meter" \
  --micro "$OUT/framework.json" "$OUT/emulator.json" "$OUT/provider.json"
