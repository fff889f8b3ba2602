#!/usr/bin/env bash
# Regenerates the schema sections of docs/ from the built provider, as the host presents it.
#   tools/docgen/update.sh BUILD_DIR HOST [--check]
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HOST=$2
shift 2
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'provider_installation {\n  dev_overrides { "quorvel/quorvel" = "%s" }\n  direct {}\n}\n' "$BUILD" >"$work/dev.tfrc"
printf 'terraform {\n  required_providers {\n    quorvel = { source = "quorvel/quorvel" }\n  }\n}\n' >"$work/main.tf"
(cd "$work" && TF_CLI_CONFIG_FILE="$work/dev.tfrc" TF_IN_AUTOMATION=1 CHECKPOINT_DISABLE=1 \
   "$HOST" providers schema -json >"$work/schema.json")
"$BUILD/tools/docgen/quorvel-schema-facts" >"$work/facts.json"
exec python3 "$ROOT/tools/docgen/docgen.py" --schema "$work/schema.json" --facts "$work/facts.json" \
  --docs "$ROOT/docs" "$@"
