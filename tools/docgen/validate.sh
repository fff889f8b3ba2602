#!/usr/bin/env bash
# Runs the registry's documentation check (tfplugindocs validate) over docs/, against the schema
# the host reads from the built provider: directory layout, frontmatter, file names and types.
#   tools/docgen/validate.sh BUILD_DIR HOST TFPLUGINDOCS
# Exit code 77 when the host or tfplugindocs is not available (the tests count that as skipped).
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HOST=${2:-}
TOOL=${3:-}
for need in "host:$HOST" "tfplugindocs:$TOOL"; do
  if [[ -z ${need#*:} || ! -x ${need#*:} ]]; then
    echo "SKIPPED: docs_validate: no ${need%%:*} at '${need#*:}' (scripts/install-tfplugindocs.sh builds the tool)" >&2
    exit 77
  fi
done
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'provider_installation {\n  dev_overrides { "quorvel/quorvel" = "%s" }\n  direct {}\n}\n' "$BUILD" >"$work/dev.tfrc"
printf 'terraform {\n  required_providers {\n    quorvel = { source = "quorvel/quorvel" }\n  }\n}\n' >"$work/main.tf"
(cd "$work" && TF_CLI_CONFIG_FILE="$work/dev.tfrc" TF_IN_AUTOMATION=1 CHECKPOINT_DISABLE=1 \
   "$HOST" providers schema -json >"$work/host-schema.json")
# The tool looks the provider up by its short name.
python3 - "$work/host-schema.json" "$work/schema.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["provider_schemas"] = {"quorvel": next(iter(doc["provider_schemas"].values()))}
json.dump(doc, open(sys.argv[2], "w"))
PY
cd "$ROOT"
exec "$TOOL" validate --provider-dir "$ROOT" --provider-name terraform-provider-quorvel \
  --providers-schema "$work/schema.json"
