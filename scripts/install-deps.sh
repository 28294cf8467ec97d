#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run again.
#   --demo     only what scripts/run-demo.sh needs (build the tool, run it)
#   --windows  only what the Windows cross build and its Wine tests need
#   --bench    only what the benchmarks add
set -euo pipefail
demo=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev libxkbcommon-dev
  libmount-dev libblkid-dev libudev-dev libxxhash-dev libxcb1-dev libcurl4-openssl-dev
  libfontconfig-dev libproxy-dev
  dosfstools util-linux curl fonts-dejavu-core
  qt6-translations-l10n xdg-utils
)
packages=(
  "${demo[@]}"
  clang-format clang libclang-rt-14-dev
  mtools e2fsprogs time openssl ca-certificates
  dmsetup fuse3 libfuse3-dev
  xvfb xauth
  procps
  dpkg-dev lintian desktop-file-utils appstream dbus-daemon
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi openbox xdotool x11-utils
)
case "${1:-}" in
--demo)
  packages=("${demo[@]}")
  ;;
--windows)
  packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix ninja-build
    dpkg-dev qt6-base-dev qt6-base-dev-tools cmake pkg-config
    wine wine64 zip unzip dosfstools mtools util-linux
    libcurl4-openssl-dev libxxhash-dev
    nsis icoutils qt6-translations-l10n e2fsprogs openssl
  )
  ;;
--bench)
  packages=(nginx-light vde2 iproute2 curl time util-linux xvfb xdotool)
  ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    cat >&2 <<HINT
install-deps.sh: ${#missing[@]} packages are missing and installing them needs root,
but sudo is not installed. Either run this script as root:
  su -c '$0${1:+ $1}'
or install sudo and allow yourself to use it (as root):
  apt-get install sudo && adduser $(id -un) sudo    (then log in again)
The missing packages: ${missing[*]}
HINT
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
echo "install-deps.sh: installing ${#missing[@]} packages: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
