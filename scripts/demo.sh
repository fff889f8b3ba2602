#!/usr/bin/env bash
# The demo: starts a local emulator seeded with a few team members, then reads one through the
# provider with the real host (apply, then a plan that must show no changes).
set -euo pipefail
BUILD=$1
TOFU=$2
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
TOKEN=demo-token
trap 'kill "${EMU_PID:-}" 2>/dev/null || true; rm -rf "$WORK"' EXIT

exec 3< <("$BUILD/emulator/quorvel-emulator" --listen 127.0.0.1:0 --token "$TOKEN" --seed "$ROOT/scripts/demo-seed.json")
EMU_PID=$!
read -r line <&3
URL=${line#listening on }
echo "demo: emulator at $URL"

cat >"$WORK/dev.tfrc" <<RC
provider_installation {
  dev_overrides { "quorvel/quorvel" = "$BUILD" }
  direct {}
}
RC
cp "$ROOT/examples/demo/main.tf" "$WORK/main.tf"
export TF_CLI_CONFIG_FILE=$WORK/dev.tfrc QUORVEL_ACCESS_TOKEN=$TOKEN QUORVEL_API_HOST=$URL TF_IN_AUTOMATION=1
cd "$WORK"
"$TOFU" apply -auto-approve -no-color
"$TOFU" plan -detailed-exitcode -no-color
echo "demo: second plan shows no changes"
