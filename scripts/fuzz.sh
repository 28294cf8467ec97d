#!/usr/bin/env bash
# Fuzzes one target with libFuzzer for a while, in a clang tree with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-fuzz/).
# Usage: scripts/fuzz.sh TARGET [SECONDS]   (default 60; TARGET: fuzz_ini, ...)
#        scripts/fuzz.sh --list
# New inputs collect in build-fuzz/fuzz/TARGET.corpus; a crash is written to
# build-fuzz/fuzz/TARGET.crashes/ -- copy it into the target's corpus/ folder
# with its fix, so the CTest replay keeps it fixed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
targets=$(sed -nE 's/^orvanta_add_fuzzer\(([A-Za-z0-9_]+).*/\1/p' "$here"/fuzz/*/CMakeLists.txt)
if [ "${1:-}" = "--list" ] || [ $# -lt 1 ]; then
  echo "$targets"
  [ $# -ge 1 ] || { echo "usage: scripts/fuzz.sh TARGET [SECONDS]" >&2; exit 2; }
  exit 0
fi
target=$1
seconds=${2:-60}
grep -qx "$target" <<<"$targets" || { echo "no fuzz target $target (scripts/fuzz.sh --list)" >&2; exit 2; }
seed=$(dirname "$(grep -l "orvanta_add_fuzzer($target\b" "$here"/fuzz/*/CMakeLists.txt)")/corpus
build=${FUZZ_BUILD_DIR:-$here/build-fuzz}
command -v clang++ >/dev/null || "$here/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANTA_LIBFUZZER=ON -DORVANTA_SANITIZE=ON -DORVANTA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target "$target" -j"${JOBS:-$(nproc)}"
work="$build/fuzz/$target.corpus"
crashes="$build/fuzz/$target.crashes"
mkdir -p "$work" "$crashes"
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
exec "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$crashes/" "$work" "$seed"
