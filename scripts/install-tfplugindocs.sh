#!/usr/bin/env bash
# Prints the path of tfplugindocs, the registry's documentation tool (docs_validate runs its
# `validate`), building it from its Go module into a cache folder the first time.
set -euo pipefail

VERSION=0.25.0
CACHE=${QUORVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/terraform-provider-quorvel}
BIN="$CACHE/tfplugindocs-$VERSION/tfplugindocs"

if [[ -x $BIN ]]; then echo "$BIN"; exit 0; fi
command -v go >/dev/null 2>&1 || { echo "install-tfplugindocs: go not found" >&2; exit 1; }
echo "install-tfplugindocs: building tfplugindocs v$VERSION (one-time, cached in $CACHE)" >&2
mkdir -p "$(dirname "$BIN")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && GOTOOLCHAIN=local GOFLAGS=-mod=mod GOBIN="$tmp" \
   go install "github.com/hashicorp/terraform-plugin-docs/cmd/tfplugindocs@v$VERSION" >&2)
mv "$tmp/tfplugindocs" "$BIN"
echo "$BIN"
