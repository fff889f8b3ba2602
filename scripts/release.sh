#!/usr/bin/env bash
# Builds a release into DIR (default dist/) for linux_amd64: every static input is required
# (-DQUORVEL_RELEASE=ON), and the build directory is build-release/;
# scripts/release.py then checks, strips, zips, sums, signs and lays out the mirror tree.
#   scripts/release.sh [DIR]     (./run release [DIR] installs the packages and libcurl first)
# Environment: CURL_PREFIX (the static libcurl, required), QUORVEL_RELEASE_GPG_KEY (optional key
# to sign SHA256SUMS with), SOURCE_DATE_EPOCH (default: the commit's time), JOBS.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(mkdir -p "${1:-$ROOT/dist}" && cd "${1:-$ROOT/dist}" && pwd)
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
VERSION=$(sed -n 's/^project(.* VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
log() { echo "release: $*"; }

[[ -n ${CURL_PREFIX:-} ]] || { log "error: CURL_PREFIX names no static libcurl (scripts/install-curl.sh)" >&2; exit 1; }
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH

# ccache's base-directory rewriting would turn some paths relative and change the debug
# information, and with it the build ID; the source paths are mapped away by the build instead.
unset CCACHE_BASEDIR
# Only what the plug-in binary needs: no tests, no emulator.
rooms="proto;plugin;api-client;quorvel"
build_dir="$ROOT/build-release"
conf_log=$(mktemp)
trap 'rm -f "$conf_log"' EXIT
log "building $VERSION for linux_amd64 in $build_dir"
cmake -S "$ROOT" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_RELEASE=ON \
  -DQUORVEL_CURL_PREFIX="$CURL_PREFIX" "-DQUORVEL_ROOMS=$rooms" -DQUORVEL_TOFU= >"$conf_log" 2>&1 ||
  { cat "$conf_log" >&2; log "error: the release configuration failed (above)" >&2; exit 1; }
ninja -C "$build_dir" -j "$JOBS" terraform-provider-quorvel
binaries=(--binary "linux_amd64=$build_dir/terraform-provider-quorvel")

# linux_arm64 is not built yet: it needs Debian's cross compiler, arm64 builds of every library
# (multiarch, dpkg --add-architecture arm64) and a static libcurl cross-built for arm64, and this
# script has no cross build. Say what is missing, so the release's contents are never a surprise.
arm64_missing=()
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || arm64_missing+=("g++-aarch64-linux-gnu")
dpkg --print-foreign-architectures 2>/dev/null | grep -qx arm64 || arm64_missing+=("the arm64 architecture")
[[ -e /usr/lib/aarch64-linux-gnu/libgrpc++.a ]] || arm64_missing+=("libgrpc++-dev:arm64")
arm64_missing+=("a cross build in scripts/release.sh")
log "linux_arm64 skipped: missing $(printf '%s, ' "${arm64_missing[@]}" | sed 's/, $//') (README.md, Platforms)"

python3 "$ROOT/scripts/release.py" --out "$OUT" --version "$VERSION" "${binaries[@]}"
