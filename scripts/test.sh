#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
# The same suite in a second tree with AddressSanitizer and
# UndefinedBehaviorSanitizer (no benchmarks): any report, leaks included,
# fails the run.
sanitized=${SANITIZER_BUILD_DIR:-$build-sanitizers}
cmake -S "$here" -B "$sanitized" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_SANITIZE=ON \
  -DORVANTA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$sanitized" -j"$(nproc)"
# Qt is built without frame pointers: only the slow unwinder sees through it
# to the frames the suppressions name.
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0:fast_unwind_on_malloc=0 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=suppressions=$here/cmake/lsan.supp:print_suppressions=0 \
  ctest --test-dir "$sanitized" --output-on-failure -j"$(nproc)" --timeout 600
# The installed program and the package, from the same build.
BUILD_DIR=$build "$here/scripts/test-install.sh"
# The Windows build under Wine (the mingw Qt is built once into a cache).
BUILD_DIR=$build "$here/scripts/test-windows.sh"
