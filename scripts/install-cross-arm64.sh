#!/usr/bin/env bash
# Installs what a linux_arm64 release needs beside the native packages: Debian's cross compiler,
# the arm64 builds of the libraries (multiarch: dpkg --add-architecture arm64) and qemu-user to
# check the binary's handshake. Safe to run again; exit code 1 when they cannot be installed.
set -euo pipefail

PACKAGES=(
  g++-aarch64-linux-gnu qemu-user-static
  libgrpc++-dev:arm64 libprotobuf-dev:arm64 libssl-dev:arm64 libre2-dev:arm64 zlib1g-dev:arm64
  libcurl4-openssl-dev:arm64 libc-ares-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libcpp-httplib-dev:arm64
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "install-cross-arm64: all packages present"
  exit 0
fi
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "install-cross-arm64: adding the arm64 architecture"
  $SUDO dpkg --add-architecture arm64
fi
echo "install-cross-arm64: installing ${missing[*]}"
$SUDO apt-get update -q >/dev/null
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
