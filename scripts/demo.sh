#!/usr/bin/env bash
# The demo: starts a local emulator, then applies examples/quickstart/ with the real host, prints
# its outputs, shows that a second plan has no changes, and destroys everything again.
#   scripts/demo.sh BUILD_DIR HOST
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HOST=$2
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
TOKEN=demo-token
trap 'kill "${EMU_PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT
stage() { echo "==> demo: $*"; }

stage "starting the emulator"
exec 3< <("$BUILD/emulator/quorvel-emulator" --listen 127.0.0.1:0 --token "$TOKEN" --seed "$ROOT/scripts/demo-seed.json")
EMU_PID=$!
read -r line <&3
URL=${line#listening on }
stage "emulator listening at $URL"

cat >"$WORK/dev.tfrc" <<RC
provider_installation {
  dev_overrides { "quorvel/quorvel" = "$BUILD" }
  direct {}
}
RC
cp "$ROOT"/examples/quickstart/*.tf "$WORK/"
export TF_CLI_CONFIG_FILE=$WORK/dev.tfrc QUORVEL_ACCESS_TOKEN=$TOKEN QUORVEL_API_HOST=$URL TF_IN_AUTOMATION=1 \
  CHECKPOINT_DISABLE=1
cd "$WORK"

stage "applying examples/quickstart with $("$HOST" version | head -1)"
"$HOST" apply -auto-approve -no-color
stage "outputs"
"$HOST" output -no-color
stage "planning again: expecting no changes"
rc=0
"$HOST" plan -detailed-exitcode -no-color >"$WORK/plan.txt" || rc=$?
if [[ $rc -ne 0 ]]; then
  cat "$WORK/plan.txt"
  stage "the second plan is not empty (exit code $rc)"
  exit 1
fi
grep -E "No changes" "$WORK/plan.txt"
stage "second plan shows no changes"
stage "destroying"
"$HOST" destroy -auto-approve -no-color | tail -1
stage "done"
