#!/usr/bin/env bash
# Takes docs/main-window.png from the build, on the demo server, under Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
port=${ORVANTA_DEMO_PORT:-8651}
"$build/bin/orvanta-demo-server" --root "$here/demo" --port "$port" --quiet &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
base="http://127.0.0.1:$port"
stick=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$stick"' EXIT
"$here/scripts/demo-stick.sh" "$stick" >/dev/null
xvfb-run -a -s "-screen 0 1280x900x24" "$build/bin/orvanta-screenshot" "$here/docs/main-window.png" \
  --server "$base/orvanta/download/" --update-page "$base/" \
  --distributor-page "$base/index_link.php?ref=usbtool" --startup-delay 200 --sysroot "$stick" "$@"
echo "wrote docs/main-window.png"
