#!/usr/bin/env bash
# Runs every fuzz harness for a bounded time from its seed corpus; fails on the first crash.
#   fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
BUILD=$1
SECONDS_EACH=${2:-30}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
# The largest input each harness tries: the sizes its inputs really reach (a variation value or a
# reply of tens of KB, three host values of up to 64 KB, a long import ID). Left to itself libFuzzer
# grows the length from the largest seed and, within the budget, never passes a few KB.
maxLen() {
  case $1 in
    fuzz_variations | fuzz_import_id) echo 131072 ;;
    fuzz_provider_server) echo 200000 ;;
    fuzz_handshake) echo 8192 ;;
    *) echo 65536 ;;
  esac
}
for bin in "$BUILD"/fuzz/fuzz_*; do
  [[ -x $bin ]] || continue
  name=$(basename "$bin")
  mkdir -p "$work/$name"
  seeds=$ROOT/fuzz/corpus/$name
  # New inputs go to the scratch folder; the committed seeds are only read.
  if "$bin" -max_total_time="$SECONDS_EACH" -max_len="$(maxLen "$name")" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$work/$name/" "$work/$name" ${seeds:+"$seeds"} >"$work/$name.log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
    echo "fuzz: $name: ${runs:-?} executions in ${SECONDS_EACH}s, no crash"
  else
    status=1
    echo "fuzz: $name FAILED; the crashing input and the report follow" >&2
    tail -60 "$work/$name.log" >&2
    for f in "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* "$work/$name"/oom-*; do
      [[ -e $f ]] && { echo "input ($f):" >&2; od -A x -t x1z "$f" | head -20 >&2; }
    done
  fi
done
exit $status
