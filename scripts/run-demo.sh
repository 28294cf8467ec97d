#!/usr/bin/env bash
# Installs what is missing, builds, starts the bundled update server on
# 127.0.0.1 with demo/ and opens the tool on it. Without a display it runs
# the terminal catalogue check against the same server instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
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
# machine's drives (the stick is a folder below it).
if [ "${DEMO_STICK:-0}" = 1 ]; then
  stick_root=${DEMO_STICK_ROOT:-${TMPDIR:-/tmp}/orvanta-demo-stick}
  "$here/scripts/demo-stick.sh" "$stick_root" >/dev/null
  echo "Demo stick: $stick_root/media/demo/ORVSTICK/"
  args+=(--sysroot "$stick_root")
fi
args+=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running the terminal catalogue check against the demo server instead."
  "$build/bin/orvanta-usb-tool" --catalogue "${args[@]}"
else
  "$build/bin/orvanta-usb-tool" "${args[@]}"
fi
