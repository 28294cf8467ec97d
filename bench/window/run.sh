#!/usr/bin/env bash
# The window's first map: orvanta-usb-tool started in window mode beside a
# minimal Qt Widgets window built the same way (bench_minimal_window --empty:
# an empty window, the least a window does), each timed from the start of its
# process to the map of its first window on a private Xvfb display, in rounds
# whose order alternates, after a warm-up round. The same minimal window with
# one line of text and the tool's German set-up runs in each round too: it
# shows what reading the font configuration costs any window with text, and
# its ratio is printed beside, but the target is judged against the empty one.
# Prints min / median / max of each and of the ratios.
# Target: median ratio tool / minimal (empty) window <= 1.3; exit 1 when
# missed, 2 when the run fails.
# Usage: bench/window/run.sh [BUILD_DIR]   (default: build; BENCH_PAIRS=11,
# BENCH_CPUS for the programs, BENCH_SERVER_CPUS for Xvfb)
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
source "$here/bench/window/display.sh"

window_bench_begin

for f in tool minimal empty ratio empty_ratio; do : >"$work/$f"; done
for pair in $(seq 0 "$pairs"); do
  order="tool minimal empty"
  [ $((pair % 2)) -eq 0 ] && order="empty minimal tool"
  for who in $order; do
    case $who in
    tool) t=$(taskset -c "$bench_cpus" "$firstmap" "$tool") || exit 2 ;;
    minimal) m=$(taskset -c "$bench_cpus" "$firstmap" "$minimal") || exit 2 ;;
    empty) e=$(taskset -c "$bench_cpus" "$firstmap" "$minimal" --empty) || exit 2 ;;
    esac
  done
  [ "$pair" -eq 0 ] && continue
  echo "$t" >>"$work/tool"
  echo "$m" >>"$work/minimal"
  echo "$e" >>"$work/empty"
  awk -v t="$t" -v m="$m" 'BEGIN { print t / m }' >>"$work/ratio"
  awk -v t="$t" -v e="$e" 'BEGIN { print t / e }' >>"$work/empty_ratio"
  printf 'round %2d: tool %7.1f ms   minimal window %7.1f ms   with text %7.1f ms\n' \
    "$pair" "$t" "$e" "$m"
done
echo "first map in ms, min / median / max of $pairs rounds:"
printf '  orvanta-usb-tool              %s\n' "$(bench_stats 1 <"$work/tool")"
printf '  minimal Qt Widgets window     %s\n' "$(bench_stats 1 <"$work/empty")"
printf '  the same with a line of text  %s\n' "$(bench_stats 1 <"$work/minimal")"
printf '  ratio tool / minimal window   %s   (target: median <= 1.3)\n' "$(bench_stats 2 <"$work/empty_ratio")"
printf '  ratio tool / window with text %s\n' "$(bench_stats 2 <"$work/ratio")"
if awk -v r="$(bench_median <"$work/empty_ratio")" 'BEGIN { exit !(r > 1.3) }'; then
  echo "MISSED: first map above 1.3 x the minimal window's"
  exit 1
fi
