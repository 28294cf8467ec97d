#!/usr/bin/env bash
# Installs what is missing, builds, starts the bundled update server on
# 127.0.0.1 with demo/ and opens the tool on it. Without a display it runs
# the terminal catalogue check against the same server instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# Inside the private mount namespace of DEMO_STICK=1: the stick becomes a
# tmpfs of a stick's size, seen by nothing outside this namespace.
if [ "${1:-}" = --inside-stick-namespace ]; then
  stick_root=$2
  shift 2
  mount -t tmpfs -o "size=${DEMO_STICK_SIZE:-4g}" orvanta-demo-stick "$stick_root/media/demo/ORVSTICK"
  "$here/scripts/demo-stick.sh" "$stick_root" >/dev/null
  exec "$@"
fi

"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" orvanta-usb-tool orvanta-demo-server fat32format orv_share
build=${BUILD_DIR:-$here/build}
port=${ORVANTA_DEMO_PORT:-8650}

"$build/bin/orvanta-demo-server" --root "$here/demo" --port "$port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$port/orvanta/download/usb-version.txt" && break
  sleep 0.1
done

base="http://127.0.0.1:$port"
args=(--server "$base/orvanta/download/" --update-page "$base/"
      --distributor-page "$base/index_link.php?ref=usbtool")
# DEMO_STICK=1: a fixture system root with one USB stick stands in for the
# machine's drives. As root the stick is a tmpfs of a few GB in a private
# mount namespace; otherwise it is a folder and shows the sizes of the disk
# it lives on.
launch=()
if [ "${DEMO_STICK:-0}" = 1 ]; then
  stick_root=${DEMO_STICK_ROOT:-${TMPDIR:-/tmp}/orvanta-demo-stick}
  stick_root=$("$here/scripts/demo-stick.sh" "$stick_root")
  args+=(--sysroot "$stick_root")
  if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
    launch=(unshare -m --propagation private "$0" --inside-stick-namespace "$stick_root")
    echo "Demo stick: $stick_root/media/demo/ORVSTICK/ (a tmpfs of ${DEMO_STICK_SIZE:-4g}, seen by the tool only)"
  else
    echo "Demo stick: $stick_root/media/demo/ORVSTICK/"
    echo "Note: without root the demo stick is a plain folder; its size and free space are those of the disk it is on."
  fi
fi
args+=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running the terminal catalogue check against the demo server instead."
  "${launch[@]}" "$build/bin/orvanta-usb-tool" --catalogue "${args[@]}"
else
  "${launch[@]}" "$build/bin/orvanta-usb-tool" "${args[@]}"
fi
