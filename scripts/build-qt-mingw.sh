#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (mingw-w64) once, from Debian's own source of
# the installed host Qt, into a cache outside the work tree. A finished cache
# is reused; prints its prefix on the last line.
#   ORVANTA_QT_MINGW_CACHE  cache folder (default ~/.cache/orvanta-qt-mingw)
#   ORVANTA_QT_MINGW_JOBS   parallel compile jobs (default: all cores)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${ORVANTA_QT_MINGW_CACHE:-$HOME/.cache/orvanta-qt-mingw}
jobs=${ORVANTA_QT_MINGW_JOBS:-$(nproc)}

"$here/scripts/install-deps.sh" --windows

version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
upstream=${version%%+*}
upstream=${upstream%%-*}
prefix=$cache/qt-$upstream
stamp=$prefix/.complete-$version

if [ -f "$stamp" ]; then
  echo "$prefix"
  exit 0
fi

. "$here/scripts/deb-src.sh"
ensure_deb_src

# An interrupted build goes on where it stopped.
work=$cache/work-$version
if [ ! -f "$work/src/CMakeLists.txt" ]; then
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get source -q --download-only "qt6-base=$version" &&
    dpkg-source --no-check -x ./*.dsc src >/dev/null)
fi

rm -rf "$prefix"
cmake -S "$work/src" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
  -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF \
  -DFEATURE_openssl=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_libpng=OFF -DFEATURE_system_jpeg=OFF \
  -DFEATURE_system_doubleconversion=OFF \
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=ON \
  >"$work/configure.log"
cmake --build "$work/build" -j"$jobs"
cmake --install "$work/build" >/dev/null
touch "$stamp"
rm -rf "$work"
echo "$prefix"
