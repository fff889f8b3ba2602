#!/usr/bin/env bash
# Builds a release into DIR (default dist/) for linux_amd64, and linux_arm64 when its cross
# toolchain and libraries are installed: every static input is required (-DQUORVEL_RELEASE=ON),
# the build directories are build-release/ and build-release-arm64/;
# scripts/release.py then checks, strips, zips, sums, signs and lays out the mirror tree.
#   scripts/release.sh [DIR]     (./run release [DIR] installs the packages and libcurl first)
# Environment: CURL_PREFIX (the static libcurl, required), QUORVEL_RELEASE_GPG_KEY (optional key
# to sign SHA256SUMS with), SOURCE_DATE_EPOCH (default: the commit's time), JOBS,
# QUORVEL_RELEASE_ARM64=0 (linux_amd64 only, even when the arm64 toolchain is installed).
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

# linux_arm64 when Debian's cross compiler and the arm64 libraries are installed beside the native
# ones (multiarch; see README.md, Platforms), with a static libcurl cross-built for arm64; its
# handshake is checked under qemu-user when that is there. Otherwise the release says what is missing.
arm64_missing=()
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || arm64_missing+=("g++-aarch64-linux-gnu")
for pkg in libgrpc++-dev libprotobuf-dev libssl-dev libre2-dev zlib1g-dev libcurl4-openssl-dev libc-ares-dev libgtest-dev; do
  dpkg-query -W -f='${Status}' "$pkg:arm64" 2>/dev/null | grep -q "install ok installed" || arm64_missing+=("$pkg:arm64")
done
if [[ ${QUORVEL_RELEASE_ARM64:-1} == 0 ]]; then
  log "linux_arm64 skipped: QUORVEL_RELEASE_ARM64=0"
elif ((${#arm64_missing[@]} == 0)); then
  CURL_PREFIX_ARM64=$(bash "$ROOT/scripts/install-curl.sh" arm64) || arm64_missing+=("a static arm64 libcurl (scripts/install-curl.sh arm64 failed)")
fi
if [[ ${QUORVEL_RELEASE_ARM64:-1} == 0 ]]; then
  :
elif ((${#arm64_missing[@]} == 0)); then
  log "building $VERSION for linux_arm64 in $build_dir-arm64"
  cmake -S "$ROOT" -B "$build_dir-arm64" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_RELEASE=ON \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake" -DQUORVEL_CURL_PREFIX="$CURL_PREFIX_ARM64" \
    "-DQUORVEL_ROOMS=$rooms" -DQUORVEL_TOFU= >"$conf_log" 2>&1 ||
    { cat "$conf_log" >&2; log "error: the linux_arm64 release configuration failed (above)" >&2; exit 1; }
  ninja -C "$build_dir-arm64" -j "$JOBS" terraform-provider-quorvel
  binaries+=(--binary "linux_arm64=$build_dir-arm64/terraform-provider-quorvel")
  if command -v qemu-aarch64-static >/dev/null 2>&1; then
    binaries+=(--qemu "linux_arm64=qemu-aarch64-static")
  fi
else
  log "linux_arm64 skipped: missing $(printf '%s, ' "${arm64_missing[@]}" | sed 's/, $//') (README.md, Platforms)"
fi

python3 "$ROOT/scripts/release.py" --out "$OUT" --version "$VERSION" "${binaries[@]}"
