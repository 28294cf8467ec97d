#!/usr/bin/env bash
# The project's scripts as a newcomer meets them, each run in a temporary
# tree with stand-ins for what it would change on the machine (apt-get,
# sudo, the build, ctest) and the real pieces where they matter (the demo
# server and the tool of the build).
#   test_scripts.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d)
holder=
cleanup() {
  [ -z "$holder" ] || kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "PASS: $what"
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
    sed 's/^/    /' "$work/out" | tail -30
  fi
}

# A bin folder with stand-ins first and only the listed real tools after it.
toolbox() {
  local dir=$1
  shift
  mkdir -p "$dir"
  for tool in "$@"; do
    ln -sf "$(command -v "$tool")" "$dir/$tool"
  done
}
stand_in() {
  local file=$1
  shift
  printf '#!/bin/sh\n%s\n' "$*" >"$file"
  chmod +x "$file"
}

# Without root and without sudo it says how to get root.
no_sudo_hint() {
  local bin=$work/nosudo
  toolbox "$bin" bash grep cat sed
  stand_in "$bin/id" 'case "$1" in -u) echo 1000 ;; -un) echo anna ;; esac'
  stand_in "$bin/dpkg-query" 'exit 1'
  stand_in "$bin/apt-get" 'echo "apt-get must not run" >&2; exit 9'
  local status=0
  PATH=$bin bash "$source_dir/scripts/install-deps.sh" >"$work/hint" 2>&1 || status=$?
  cat "$work/hint"
  [ "$status" -eq 1 ] && grep -q "sudo is not installed" "$work/hint" &&
    grep -q "su -c '" "$work/hint" && grep -q "adduser anna sudo" "$work/hint"
}

# --demo installs what the demo builds and runs with, not the test tools.
demo_packages_only() {
  local bin=$work/demo-deps
  toolbox "$bin" bash grep cat sed
  stand_in "$bin/id" 'echo 0'
  stand_in "$bin/dpkg-query" 'exit 1'
  stand_in "$bin/apt-get" "echo \"\$@\" >>$work/apt-calls"
  PATH=$bin bash "$source_dir/scripts/install-deps.sh" --demo
  cat "$work/apt-calls"
  grep -q "install .*qt6-base-dev" "$work/apt-calls"
  grep -q "install .*cmake" "$work/apt-calls"
  ! grep -qE "lintian|clang|xvfb|wine|openbox" "$work/apt-calls"
}

# run-demo.sh in a tree of its own: the real script, stand-ins for
# installing and building, the build's programs.
demo_tree() {
  local tree=$work/tree
  rm -rf "$tree"
  mkdir -p "$tree/scripts"
  cp "$source_dir/scripts/run-demo.sh" "$source_dir/scripts/demo-stick.sh" "$tree/scripts/"
  stand_in "$tree/scripts/install-deps.sh" "echo \"\$@\" >>$work/demo-installs"
  stand_in "$tree/scripts/build.sh" 'exit 0'
  ln -sfn "$source_dir/demo" "$tree/demo"
  echo "$tree"
}

free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Another program on the demo's port: the demo takes a free one and the
# tool talks to the demo server, not to the other program.
demo_port_taken() {
  local tree port
  tree=$(demo_tree)
  port=$(free_port)
  /usr/bin/python3 -c '
import http.server, sys
class Other(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header("Content-Length", "3"); self.end_headers()
        self.wfile.write(b"9.9")
    def log_message(self, *args): pass
http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Other).serve_forever()' "$port" &
  holder=$!
  for _ in $(seq 300); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.1
  done
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ORVANTA_PROGRAM_DIR \
    BUILD_DIR="$build" ORVANTA_DEMO_PORT="$port" bash "$tree/scripts/run-demo.sh" \
    >"$work/demo.out" 2>&1
  kill "$holder"
  holder=
  cat "$work/demo.out"
  grep -q "^Port $port is taken" "$work/demo.out"
  grep -q "^Version: 1.5 (aktuell)" "$work/demo.out"
  grep -qx -- "--demo" "$work/demo-installs"
}

# When the private stick cannot be made the note names why.
demo_stick_reason() {
  local tree bin expected
  tree=$(demo_tree)
  bin=$work/nounshare
  mkdir -p "$bin"
  stand_in "$bin/unshare" 'echo "unshare: unshare failed: Operation not permitted" >&2; exit 1'
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u ORVANTA_PROGRAM_DIR \
    PATH="$bin:$PATH" BUILD_DIR="$build" DEMO_STICK=1 DEMO_STICK_ROOT="$work/stick" \
    ORVANTA_DEMO_PORT="$(free_port)" bash "$tree/scripts/run-demo.sh" >"$work/stick.out" 2>&1
  cat "$work/stick.out"
  if [ "$(id -u)" -eq 0 ]; then
    expected="because a private mount namespace cannot be made here (unshare -m: unshare: unshare failed: Operation not permitted)"
  else
    expected="Note: without root the demo stick is a plain folder"
  fi
  grep -qF "$expected" "$work/stick.out"
  ! grep -q "without root" "$work/stick.out" || [ "$(id -u)" -ne 0 ]
}

# test.sh: a line per phase with its time, --no-windows, skips with reasons.
test_tree() {
  local tree=$work/testsh
  rm -rf "$tree" "$work/calls"
  mkdir -p "$tree/scripts" "$tree/bin"
  cp "$source_dir/scripts/test.sh" "$tree/scripts/"
  for script in install-deps.sh build.sh test-install.sh test-windows.sh; do
    stand_in "$tree/scripts/$script" "echo $script >>$work/calls"
  done
  stand_in "$tree/bin/cmake" "echo cmake >>$work/calls"
  stand_in "$tree/bin/ctest" "echo ctest >>$work/calls
dir=\$2
mkdir -p \"\$dir/Testing/Temporary\"
printf 'SKIP   : TestThing::asRoot() needs root\nSKIP: pyatspi is not installed\n' >\"\$dir/Testing/Temporary/LastTest.log\""
  echo "$tree"
}
test_phases() {
  local tree
  tree=$(test_tree)
  PATH="$tree/bin:$PATH" BUILD_DIR="$work/b" HOME="$work" bash "$tree/scripts/test.sh" \
    --no-windows >"$work/test.out" 2>&1
  cat "$work/test.out"
  for name in "install what is missing" build "native tests" "sanitizer build" \
    "sanitizer tests" "installed program and package"; do
    grep -qx "==> $name" "$work/test.out"
    grep -qE "^<== $name: [0-9]+ s$" "$work/test.out"
  done
  grep -qx "==> Windows build under Wine: skipped (--no-windows)" "$work/test.out"
  ! grep -q test-windows.sh "$work/calls"
  grep -q "^  TestThing::asRoot() needs root$" "$work/test.out"
  grep -q "^  pyatspi is not installed$" "$work/test.out"
}
test_keeps_windows() {
  local tree
  tree=$(test_tree)
  # A long Windows phase says that it still runs.
  stand_in "$tree/scripts/test-windows.sh" "echo test-windows.sh >>$work/calls; sleep 3"
  PATH="$tree/bin:$PATH" BUILD_DIR="$work/b" HOME="$work" ORVANTA_TEST_HEARTBEAT=1 \
    bash "$tree/scripts/test.sh" >"$work/test.out" 2>&1
  cat "$work/test.out"
  grep -q test-windows.sh "$work/calls"
  grep -qE "^<== Windows build under Wine: [0-9]+ s$" "$work/test.out"
  grep -qE "^    \.\.\. Windows build under Wine: still running after [0-9]+ s$" "$work/test.out"
}
# A failing phase says so and ends the run with its status.
test_failing_phase() {
  local tree status=0
  tree=$(test_tree)
  stand_in "$tree/scripts/test-install.sh" 'exit 3'
  PATH="$tree/bin:$PATH" BUILD_DIR="$work/b" HOME="$work" bash "$tree/scripts/test.sh" \
    >"$work/test.out" 2>&1 || status=$?
  cat "$work/test.out"
  [ "$status" -eq 3 ]
  grep -qE "^<== installed program and package: failed after [0-9]+ s$" "$work/test.out"
  ! grep -q "All phases passed" "$work/test.out"
}

check "install-deps.sh without sudo says how to get root" no_sudo_hint
check "install-deps.sh --demo installs only what the demo needs" demo_packages_only
check "run-demo.sh takes a free port when its own is taken" demo_port_taken
check "run-demo.sh names why the private demo stick cannot be made" demo_stick_reason
check "test.sh prints its phases with times, skips Windows on request, lists skips" test_phases
check "test.sh keeps the Windows phase by default and says a long phase still runs" \
  test_keeps_windows
check "test.sh stops at a failing phase with its status" test_failing_phase
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
