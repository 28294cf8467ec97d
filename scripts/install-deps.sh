#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run again.
# With --windows: only what the Windows cross build and its Wine tests need.
# With --bench: what the benchmarks of bench/ add (the neutral server, the delayed link).
set -euo pipefail
packages=(
  build-essential cmake pkg-config clang-format
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  libmount-dev libblkid-dev libudev-dev libxxhash-dev libxcb1-dev libcurl4-openssl-dev
  dosfstools mtools util-linux e2fsprogs time
  libxkbcommon-dev
  xvfb xauth fonts-dejavu-core
  curl procps
  dpkg-dev lintian desktop-file-utils appstream dbus-daemon
  qt6-translations-l10n xdg-utils
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi openbox xdotool x11-utils
)
if [ "${1:-}" = --windows ]; then
  packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix ninja-build
    dpkg-dev qt6-base-dev qt6-base-dev-tools cmake pkg-config
    wine wine64 zip unzip dosfstools mtools util-linux
    libcurl4-openssl-dev
  )
fi
if [ "${1:-}" = --bench ]; then
  packages=(nginx-light vde2 iproute2 curl time util-linux xvfb)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
