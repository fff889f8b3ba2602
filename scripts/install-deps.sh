#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again.
set -euo pipefail

PACKAGES=(
  build-essential dpkg-dev xz-utils debian-archive-keyring cmake ninja-build pkg-config git ca-certificates
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc libabsl-dev
  libssl-dev libcurl4-openssl-dev libc-ares-dev nlohmann-json3-dev rapidjson-dev libre2-dev
  libmsgpack-cxx-dev zlib1g-dev libcpp-httplib-dev libgtest-dev libgmock-dev
  libbenchmark-dev golang-go python3 openssl strace binutils gnupg
  clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# golang-go is optional when a Go toolchain is already on PATH.
if command -v go >/dev/null 2>&1; then
  filtered=(); for p in "${missing[@]}"; do [[ $p == golang-go ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
