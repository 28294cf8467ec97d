#!/usr/bin/env bash
# INI benchmark: hostile USB.ini files (8000 sections; blank lines to just under
# the 1 MiB limit, which is still read)
# read beside a file of 10 sections, alternately, several rounds.
# Usage: bench/ini/run.sh [BUILD_DIR] [ROUNDS]   (default: build, 7)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[ -d "$build" ] || build="$here/$build"
bin="$build/bench/bench_ini"
[ -x "$bin" ] || { echo "missing $bin: cmake --build $build --target bench_ini" >&2; exit 2; }
exec "$bin" "${2:-7}"
