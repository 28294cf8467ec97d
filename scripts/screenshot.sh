#!/usr/bin/env bash
# Takes docs/main-window.png and docs/format-wizard.png from the build, on the demo server and a demo
# stick, under Xvfb, with German number formatting. As root the stick is a
# tmpfs of a stick's size inside a private mount namespace.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
port=${ORVANTA_DEMO_PORT:-8651}

if [ "${1:-}" = --inside ]; then
  shift
  stick=$1
  shift
  mount -t tmpfs -o size=3900m tmpfs "$stick/media/demo/ORVSTICK" 2>/dev/null || true
  "$here/scripts/demo-stick.sh" "$stick" >/dev/null
  head -c 1300000000 /dev/zero >"$stick/media/demo/ORVSTICK/aufnahme.ts" 2>/dev/null || true
  exec "$@"
fi

"$build/bin/orvanta-demo-server" --root "$here/demo" --port "$port" --quiet &
server=$!
stick=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$stick"' EXIT
"$here/scripts/demo-stick.sh" "$stick" >/dev/null
sleep 0.5
base="http://127.0.0.1:$port"
shot=(env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 xvfb-run -a -s "-screen 0 1280x900x24"
  "$build/bin/orvanta-screenshot" "$here/docs/main-window.png" "$here/docs/format-wizard.png"
  --server "$base/orvanta/download/" --update-page "$base/"
  --distributor-page "$base/index_link.php?ref=usbtool" --startup-delay 200 --sysroot "$stick" "$@")
if [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; then
  unshare -m --propagation private "$0" --inside "$stick" "${shot[@]}"
else
  "${shot[@]}"
fi
echo "wrote docs/main-window.png and docs/format-wizard.png"
