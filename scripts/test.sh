#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless, phase by
# phase, each with a line when it starts and its time when it ends.
#   --no-windows   leave out the Windows phase (CI keeps it)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
windows=1
for argument in "$@"; do
  case $argument in
  --no-windows) windows=0 ;;
  *) echo "usage: scripts/test.sh [--no-windows]" >&2; exit 2 ;;
  esac
done
build=${BUILD_DIR:-$here/build}
sanitized=${SANITIZER_BUILD_DIR:-$build-sanitizers}
started=$SECONDS

# A long phase (the first cross-build of Qt takes many minutes) says now
# and then that it still runs.
heartbeat=${ORVANTA_TEST_HEARTBEAT:-60}
phase() {
  local name=$1 start=$SECONDS ticker
  shift
  echo "==> $name"
  (
    sleeper=
    trap '[ -z "$sleeper" ] || kill "$sleeper" 2>/dev/null; exit 0' TERM
    while :; do
      sleep "$heartbeat" &
      sleeper=$!
      wait "$sleeper" || true
      echo "    ... $name: still running after $((SECONDS - start)) s"
    done
  ) &
  ticker=$!
  local status=0
  "$@" || status=$?
  kill "$ticker" 2>/dev/null || true
  wait "$ticker" 2>/dev/null || true
  [ "$status" -eq 0 ] || { echo "<== $name: failed after $((SECONDS - start)) s"; exit "$status"; }
  echo "<== $name: $((SECONDS - start)) s"
}

# What ctest ran but skipped, and why: whole tests (their own SKIP line or
# exit status 77) and the skipped cases inside Qt Test executables.
skipped_with_reasons() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  local lines
  lines=$(grep -E '^(SKIP   : |SKIP: )' "$log" | sed 's/^SKIP   : /  /; s/^SKIP: /  /' | sort -u || true)
  if [ -n "$lines" ]; then
    echo "Skipped in $(basename "$1"):"
    echo "$lines"
  fi
}

native_tests() {
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)" \
    --timeout 600
}

# The same suite in a second tree with AddressSanitizer and
# UndefinedBehaviorSanitizer (no benchmarks): any report, leaks included,
# fails the run.
sanitizer_build() {
  cmake -S "$here" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=ON \
    -DORVANTA_BUILD_BENCHMARKS=OFF >/dev/null &&
    cmake --build "$sanitized" -j"$(nproc)"
}
# No leak is suppressed, so allocation stacks need only the fast unwinder; the
# slow one made every allocation of OpenSSL's certificate store cost a full
# unwind (a trusted https update took 23 s instead of 0.8 s).
sanitizer_tests() {
  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$sanitized" --output-on-failure -j"$(nproc)" --timeout 600
}

phase "install what is missing" "$here/scripts/install-deps.sh"
phase "build" env BUILD_DIR="$build" "$here/scripts/build.sh"
phase "native tests" native_tests
phase "sanitizer build" sanitizer_build
phase "sanitizer tests" sanitizer_tests
# The installed program and the package, from the same build.
phase "installed program and package" env BUILD_DIR="$build" "$here/scripts/test-install.sh"
if [ "$windows" = 1 ]; then
  # The mingw Qt is built once into a cache: the first run takes long.
  [ -d "${ORVANTA_QT_MINGW_CACHE:-$HOME/.cache/orvanta-qt-mingw}" ] ||
    echo "(The Windows phase first cross-builds Qt: about 10 minutes on 15 cores, 40 on 2.)"
  phase "Windows build under Wine" env BUILD_DIR="$build" "$here/scripts/test-windows.sh"
else
  echo "==> Windows build under Wine: skipped (--no-windows)"
fi
skipped_with_reasons "$build"
skipped_with_reasons "$sanitized"
echo "All phases passed in $((SECONDS - started)) s."
