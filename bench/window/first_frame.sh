#!/usr/bin/env bash
# The window's first painted frame, as the X server holds it, taken several
# times on a private Xvfb display (bench_firstframe): all must be equal. With a
# reference picture (a frame taken the same way from another build) it must be
# equal to that too, so a change of the start-up can be shown to paint the same.
# Also prints when the window was mapped and first painted.
# Usage: bench/window/first_frame.sh [BUILD_DIR] [OUTPUT.ppm]
#   (default: build, BUILD_DIR/first-frame.ppm; BENCH_FRAMES=3, BENCH_CPUS,
#   BENCH_SERVER_CPUS for Xvfb, FIRSTFRAME_REFERENCE=FILE to compare with)
# Exit 1 when the frames differ, 2 when the run fails.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/bench/common.sh"
source "$here/bench/window/display.sh"
build=${1:-build}
[ -d "$build" ] || build="$here/$build"
build=$(cd "$build" && pwd)
output=${2:-$build/first-frame.ppm}
frames=${BENCH_FRAMES:-3}
tool="$build/bin/orvanta-usb-tool"
grabber="$build/bench/bench_firstframe"
for bin in "$tool" "$grabber"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $build --target orvanta-usb-tool bench_firstframe" >&2; exit 2; }
done

window_bench_begin

status=0
for n in $(seq 1 "$frames"); do
  bench_pinned "$grabber" "$work/frame$n.ppm" "$tool" 2>"$work/grab.log" || {
    cat "$work/grab.log" >&2
    exit 2
  }
  sed 's/^bench_firstframe: /  /' "$work/grab.log"
  if ! cmp -s "$work/frame1.ppm" "$work/frame$n.ppm"; then
    echo "frame $n differs from frame 1"
    status=1
  fi
done
cp "$work/frame1.ppm" "$output"
echo "first frame: $output"
if [ -n "${FIRSTFRAME_REFERENCE:-}" ]; then
  if cmp -s "$FIRSTFRAME_REFERENCE" "$output"; then
    echo "equal to $FIRSTFRAME_REFERENCE"
  else
    echo "DIFFERENT from $FIRSTFRAME_REFERENCE"
    status=1
  fi
fi
exit "$status"
