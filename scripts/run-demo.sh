#!/usr/bin/env bash
# Installs what is missing (only what the demo needs), builds, starts the
# bundled update server on 127.0.0.1 with demo/ (port 8650, or a free one
# when that is taken) and opens the tool on it. Without a display it runs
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

"$here/scripts/install-deps.sh" --demo
"$here/scripts/build.sh" orvanta-usb-tool orvanta-demo-server fat32format orv_share
build=${BUILD_DIR:-$here/build}
port=${ORVANTA_DEMO_PORT:-8650}
log=$(mktemp)
server=
trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT

# Starts the server on port $1 (0: a free one) and sets served to the port
# it took, from its own first line, so the tool never talks to something
# else that holds the port.
start_server() {
  : >"$log"
  "$build/bin/orvanta-demo-server" --root "$here/demo" --port "$1" >"$log" 2>&1 &
  server=$!
  # Up to 20 s on a busy machine; it ends as soon as the server is up or gone.
  for _ in $(seq 400); do
    grep -q '^Serving' "$log" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  served=$(sed -n 's|^Serving .* on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$log")
}
start_server "$port"
if [ -z "$served" ]; then
  echo "Port $port is taken ($(head -1 "$log")); the demo server takes a free port instead."
  kill "$server" 2>/dev/null || true
  start_server 0
fi
[ -n "$served" ] || { echo "The demo server did not start:"; cat "$log"; exit 1; }
port=$served
# The answer must be the demo's own version file.
answer=$(curl -s "http://127.0.0.1:$port/orvanta/download/usb-version.txt" || true)
if [ "$answer" != "$(cat "$here/demo/orvanta/download/usb-version.txt")" ]; then
  echo "The demo server on port $port does not answer as expected (got: ${answer:-nothing})."
  exit 1
fi
echo "Demo update server: http://127.0.0.1:$port/orvanta/download/"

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
  why_plain="without root"
  if [ "$(id -u)" -eq 0 ]; then
    if failure=$(unshare -m --propagation private true 2>&1); then
      why_plain=
    else
      why_plain="because a private mount namespace cannot be made here (unshare -m: ${failure:-failed})"
    fi
  fi
  if [ -z "$why_plain" ]; then
    launch=(unshare -m --propagation private "$0" --inside-stick-namespace "$stick_root")
    echo "Demo stick: $stick_root/media/demo/ORVSTICK/ (a tmpfs of ${DEMO_STICK_SIZE:-4g}, seen by the tool only)"
  else
    echo "Demo stick: $stick_root/media/demo/ORVSTICK/"
    echo "Note: $why_plain the demo stick is a plain folder; its size and free space are those of the disk it is on."
  fi
fi
args+=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: running the terminal catalogue check against the demo server instead."
  "${launch[@]}" "$build/bin/orvanta-usb-tool" --catalogue "${args[@]}"
else
  "${launch[@]}" "$build/bin/orvanta-usb-tool" "${args[@]}"
fi
