#!/usr/bin/env bash
# The window's first map: orvanta-usb-tool started in window mode beside a
# minimal Qt Widgets window built the same way (bench_minimal_window), each
# timed from the start of its process to the map of its first window on a
# private Xvfb display, in pairs whose order alternates, after a warm-up pair.
# Prints min / median / max of both and of the ratio tool / minimal.
# Target: median ratio <= 1.3; exit 1 when missed, 2 when the run fails.
# Usage: bench/window/run.sh [BUILD_DIR]   (default: build; BENCH_PAIRS=11, BENCH_CPUS)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/bench/common.sh"
build=${1:-build}
[ -d "$build" ] || build="$here/$build"
build=$(cd "$build" && pwd)
pairs=${BENCH_PAIRS:-11}
tool="$build/bin/orvanta-usb-tool"
firstmap="$build/bench/bench_firstmap"
minimal="$build/bench/bench_minimal_window"
for bin in "$tool" "$firstmap" "$minimal"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $build --target orvanta-usb-tool bench_firstmap bench_minimal_window" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "Xvfb is needed: scripts/install-deps.sh" >&2; exit 2; }

work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# A display of its own, named by Xvfb itself.
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  sleep 0.02
done
[ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 2; }
export DISPLAY=":$(head -n 1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# The window's settings and any stick it finds stay in this run's folders.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "display: Xvfb $DISPLAY"
bench_say_load

for f in tool minimal ratio; do : >"$work/$f"; done
for pair in $(seq 0 "$pairs"); do
  order="tool minimal"
  [ $((pair % 2)) -eq 0 ] && order="minimal tool"
  for who in $order; do
    if [ "$who" = tool ]; then
      t=$(taskset -c "$bench_cpus" "$firstmap" "$tool") || exit 2
    else
      m=$(taskset -c "$bench_cpus" "$firstmap" "$minimal") || exit 2
    fi
  done
  [ "$pair" -eq 0 ] && continue
  echo "$t" >>"$work/tool"
  echo "$m" >>"$work/minimal"
  awk -v t="$t" -v m="$m" 'BEGIN { print t / m }' >>"$work/ratio"
  printf 'pair %2d: tool %7.1f ms   minimal window %7.1f ms\n' "$pair" "$t" "$m"
done
echo "first map in ms, min / median / max of $pairs pairs:"
printf '  orvanta-usb-tool          %s\n' "$(bench_stats 1 <"$work/tool")"
printf '  minimal Qt Widgets window %s\n' "$(bench_stats 1 <"$work/minimal")"
printf '  ratio tool / minimal      %s   (target: median <= 1.3)\n' "$(bench_stats 2 <"$work/ratio")"
if awk -v r="$(bench_median <"$work/ratio")" 'BEGIN { exit !(r > 1.3) }'; then
  echo "MISSED: first map above 1.3 x the minimal window's"
  exit 1
fi
