#!/usr/bin/env bash
# Prints the path of a real OpenTofu host, building v1.12.6 from Go modules
# into a cache folder when none is available. Order: $TOFU, a tofu on PATH,
# the cached build, a fresh build.
set -euo pipefail

VERSION=1.12.6
CACHE=${QUORVEL_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/terraform-provider-quorvel}
BIN="$CACHE/opentofu-$VERSION/tofu"

if [[ -n ${TOFU:-} && -x ${TOFU} ]]; then echo "$TOFU"; exit 0; fi
if command -v tofu >/dev/null 2>&1; then command -v tofu; exit 0; fi
if [[ -x $BIN ]]; then echo "$BIN"; exit 0; fi

command -v go >/dev/null 2>&1 || { echo "install-opentofu: go not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/go.mod" <<MOD
module quorvel.local/tofuhost

go 1.26

godebug (
	tlsmlkem=0
	winsymlink=0
)

require github.com/opentofu/opentofu v$VERSION

replace github.com/hashicorp/hcl/v2 v2.20.1 => github.com/opentofu/hcl/v2 v2.20.2-0.20251021132045-587d123c2828
MOD
cat >"$work/tools.go" <<'GO'
//go:build tools

package tools

import _ "github.com/opentofu/opentofu/cmd/tofu"
GO

echo "install-opentofu: building OpenTofu v$VERSION (one-time, cached in $CACHE)" >&2
mkdir -p "$(dirname "$BIN")"
(
  cd "$work"
  export GOTOOLCHAIN=local GOFLAGS=-mod=mod
  go mod tidy >&2 2>&1 || go get github.com/opentofu/opentofu@v$VERSION >&2
  go build -trimpath -ldflags "-X 'github.com/opentofu/opentofu/version.dev=no'" \
    -o "$BIN.tmp" github.com/opentofu/opentofu/cmd/tofu >&2
)
mv "$BIN.tmp" "$BIN"
echo "$BIN"
