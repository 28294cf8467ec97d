#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
# The installed program and the package, from the same build.
BUILD_DIR=$build "$here/scripts/test-install.sh"
# The Windows build under Wine (the mingw Qt is built once into a cache).
BUILD_DIR=$build "$here/scripts/test-windows.sh"
