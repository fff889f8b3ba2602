#!/usr/bin/env bash
# Runs the benchmarks of a build directory.
set -euo pipefail
BUILD=$1
"$BUILD/bench/framework_bench" --benchmark_min_time=0.2
