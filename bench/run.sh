#!/usr/bin/env bash
# Runs the benchmarks of a build directory and prints one table: the micro benchmarks, then our
# provider beside the two Go peers (bench/peer, built here and nowhere else) through the hosts.
#   bench/run.sh BUILD_DIR [host_bench.py options, e.g. --sizes 100 --repeat 1]
# TOFU names the OpenTofu binary; TERRAFORM the Terraform one (default: terraform on PATH, or
# /usr/local/bin/terraform; without one the host rows are OpenTofu's only).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
shift
HERE=$(cd "$(dirname "$0")" && pwd)
: "${TOFU:?TOFU must name the OpenTofu binary}"
OUT=$BUILD/bench-results
mkdir -p "$OUT"

echo "bench: micro benchmarks" >&2
"$BUILD/bench/framework_bench" --benchmark_min_time=0.2 --benchmark_format=json >"$OUT/framework.json"
"$BUILD/bench/emulator_bench" --benchmark_min_time=0.2 --benchmark_format=json >"$OUT/emulator.json"
"$BUILD/bench/provider_bench" --benchmark_min_time=0.2 --benchmark_format=json >"$OUT/provider.json"

PEERS=()
echo "bench: building the Go peers (plug-in SDK and plug-in framework)" >&2
if command -v go >/dev/null 2>&1 &&
  (cd "$HERE/peer" && export GOTOOLCHAIN=local GOFLAGS=-mod=mod &&
    go build -o "$BUILD/bench/peer/terraform-provider-peer" ./sdk &&
    go build -o "$BUILD/bench/peer/terraform-provider-fwpeer" ./framework) >&2; then
  PEERS=(--peer "$BUILD/bench/peer/terraform-provider-peer" --fwpeer "$BUILD/bench/peer/terraform-provider-fwpeer")
else
  echo "bench: the peers could not be built (Go toolchain or module proxy missing): ours only" >&2
fi

TERRAFORM=${TERRAFORM:-$(command -v terraform || true)}
[[ -z $TERRAFORM && -x /usr/local/bin/terraform ]] && TERRAFORM=/usr/local/bin/terraform
HOSTS=(--tofu "$TOFU")
if [[ -n $TERRAFORM ]]; then
  HOSTS+=(--terraform "$TERRAFORM")
else
  echo "bench: no Terraform binary (TERRAFORM): OpenTofu rows only" >&2
fi

python3 "$HERE/host_bench.py" "${HOSTS[@]}" --ours "$BUILD/terraform-provider-quorvel" "${PEERS[@]}" \
  --emulator "$BUILD/emulator/quorvel-emulator" --meter "$BUILD/bench/plugin_meter" \
  --micro "$OUT/framework.json" "$OUT/emulator.json" "$OUT/provider.json" "$@"
