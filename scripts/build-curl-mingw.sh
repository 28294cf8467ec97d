#!/usr/bin/env bash
# Builds libcurl for 64-bit Windows (mingw-w64, TLS through Schannel) once, from
# Debian's own source of the installed libcurl, into a cache outside the work
# tree. A finished cache is reused; prints its prefix on the last line.
#   ORVANTA_CURL_MINGW_CACHE  cache folder (default ~/.cache/orvanta-curl-mingw)
#   ORVANTA_CURL_MINGW_JOBS   parallel compile jobs (default: 4)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${ORVANTA_CURL_MINGW_CACHE:-$HOME/.cache/orvanta-curl-mingw}
jobs=${ORVANTA_CURL_MINGW_JOBS:-4}

"$here/scripts/install-deps.sh" --windows

version=$(dpkg-query -W -f='${Version}' libcurl4-openssl-dev)
upstream=${version%%-*}
prefix=$cache/curl-$upstream
stamp=$prefix/.complete-$version

if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

. "$here/scripts/deb-src.sh"
ensure_deb_src

work=$cache/work-$version
if [ ! -f "$work/src/CMakeLists.txt" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  # Debian's patches applied: the same library the Linux build links.
  (cd "$work" && apt-get source -q --download-only "curl=$version" &&
    dpkg-source --no-check -x ./*.dsc src >/dev/null)
fi

# HTTP and HTTPS only, nothing the program does not use: no compression (the tool
# asks for the file's own bytes), no IDN, no other protocols, no command line tool.
rm -rf "$prefix" "$work/build"
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON \
  -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
  -DENABLE_UNIX_SOCKETS=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  >"$work/configure.log"
cmake --build "$work/build" -j"$jobs"
cmake --install "$work/build" >/dev/null
touch "$stamp"
rm -rf "$work"
echo "$prefix"
