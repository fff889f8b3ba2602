#!/usr/bin/env bash
# Builds a static libcurl that speaks only HTTP and HTTPS (OpenSSL, zlib) and resolves names through
# c-ares, from Debian's own source of the libcurl version installed here, with Debian's patches
# applied, and prints its prefix. c-ares reads /etc/hosts and /etc/resolv.conf itself, so a fully
# static plug-in resolves names without glibc's NSS modules (which only a dynamic program can load).
#
# Why: Debian's libcurl4 links 26 more shared libraries (gnutls through librtmp, krb5, ldap, ssh2,
# nghttp2, psl ...) for protocols the provider never speaks. The host starts the plug-in several
# times per command, and loading and initialising those costs about 7 ms a start and 3 MiB of
# resident memory. Safe to run again: the build is cached per Debian version.
#   scripts/install-curl.sh            prints the prefix (include/, lib/libcurl.a) on stdout
#   scripts/install-curl.sh arm64      the same, cross-built for linux_arm64 (cmake/aarch64-linux-gnu.cmake)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
suffix=
cross=()
arch=$(dpkg --print-architecture)
case ${1:-} in
  "") ;;
  arm64) arch=arm64; suffix=-arm64; cross=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/aarch64-linux-gnu.cmake") ;;
  *) echo "install-curl: unknown target '$1' (none or arm64)" >&2; exit 2 ;;
esac

log() { echo "install-curl: $*" >&2; }

# Named with its architecture: with multiarch, the package may be installed for several.
version=$(dpkg-query -W -f='${source:Version}' "libcurl4-openssl-dev:$arch" 2>/dev/null) ||
  { log "libcurl4-openssl-dev:$arch is not installed (scripts/install-deps.sh installs it)"; exit 1; }
# A folder name apart from the earlier curl-<version> builds (threaded resolver), which other
# checkouts may still link.
cache=${XDG_CACHE_HOME:-$HOME/.cache}/terraform-provider-quorvel/curl-ares-$version$suffix
prefix=$cache/prefix
if [[ -f $prefix/lib/libcurl.a && -f $prefix/.complete ]]; then
  [[ -f $prefix/DEBIAN_VERSION ]] || echo "$version" >"$prefix/DEBIAN_VERSION"
  echo "$prefix"
  exit 0
fi

rm -rf "$cache"
mkdir -p "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial" "$cache/apt/parts"
# A private apt state that knows only Debian's source indices, so nothing of the system's apt
# configuration changes; apt checks the source files against the signed indices.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cat >"$cache/apt/parts/debian-src.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_opts=(-q -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$cache/apt/parts"
  -o "Dir::State::Lists=$cache/apt/lists" -o "Dir::Cache=$cache/apt/cache"
  -o "APT::Sandbox::User=$(id -un)")
log "fetching Debian's source of curl $version"
{ apt-get "${apt_opts[@]}" update && (cd "$cache" && apt-get "${apt_opts[@]}" source "curl=$version"); } \
  >"$cache/fetch.log" 2>&1 || { tail -n 30 "$cache/fetch.log" >&2; exit 1; }
src=$(find "$cache" -mindepth 1 -maxdepth 1 -type d -name 'curl-*' | head -n1)
[[ -n $src && -f $src/CMakeLists.txt ]] || { log "no curl source tree under $cache"; exit 1; }

# Debian's static c-ares (libc-ares-dev) for the target architecture.
cares=/usr/lib/$(dpkg-architecture -A "$arch" -qDEB_HOST_MULTIARCH 2>/dev/null)/libcares.a
[[ -f $cares ]] || { log "no libcares.a for $arch (libc-ares-dev:$arch)"; exit 1; }
log "building a static libcurl for HTTP and HTTPS, resolving through c-ares"
cmake -S "$src" -B "$cache/build" -G Ninja "${cross[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DHTTP_ONLY=ON -DCURL_USE_OPENSSL=ON -DCURL_ZLIB=ON -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF \
  -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DENABLE_WEBSOCKETS=OFF -DENABLE_ARES=ON -DCARES_LIBRARY="$cares" \
  -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs >"$cache/configure.log" 2>&1 ||
  { tail -n 30 "$cache/configure.log" >&2; exit 1; }
ninja -C "$cache/build" -j "${JOBS:-$(nproc)}" install >"$cache/build.log" 2>&1 || { tail -n 30 "$cache/build.log" >&2; exit 1; }
[[ -f $prefix/lib/libcurl.a ]] || { log "the build installed no lib/libcurl.a"; exit 1; }
rm -rf "$cache/build" "$cache/apt" "$src" "$cache"/curl_*
echo "$version" >"$prefix/DEBIAN_VERSION"  # the build record and the release's check read it
touch "$prefix/.complete"
echo "$prefix"
