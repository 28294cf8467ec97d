#!/usr/bin/env bash
# Download benchmark: files of random bytes fetched by bench_download
# (StreamingDownload: written, pushed to the medium and read back from it) and
# by one `curl -o` of the same URL plus `sync -f`, both onto the same tmpfs in
# a private mount namespace, both timed as whole processes, in pairs whose
# order alternates, after one warm-up pair.
#
# Prints per size min / median / max of: both wall times, the tool's
# in-process time, the throughput ratio tool / curl, CPU per GiB and its
# ratio, and the tool's peak RSS. Exits 1 when a target is missed, 2 when the
# run fails.
#
#   bench/download/run.sh [BUILD_DIR]      (default: build)
#
# Environment:
#   BENCH_PAIRS (11), BENCH_SIZES_MIB (default by link: "256 1024 4096", or
#   "64 256" on the delayed link)
#   BENCH_LINK=loopback | rtt40 (two network namespaces joined by vde_switch
#     and wirefilter -d 20)
#   BENCH_SERVER=nginx | slow (Python's threaded HTTP server, on loopback)
#   BENCH_CPUS, BENCH_SERVER_CPUS (see bench/common.sh)
# Targets: throughput ratio median >= 1.0 (>= 1/1.05 from the slow sender);
# CPU per GiB ratio median <= 1.2 (nginx on loopback).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/bench/common.sh"
bench_enter_mount_namespace "$0" "$@"

build=${1:-build}
[ -d "$build" ] || build="$here/$build"
build=$(cd "$build" && pwd)
pairs=${BENCH_PAIRS:-11}
link=${BENCH_LINK:-loopback}
server_kind=${BENCH_SERVER:-nginx}
case "$link" in
loopback) sizes=${BENCH_SIZES_MIB:-256 1024 4096} ;;
rtt40) sizes=${BENCH_SIZES_MIB:-64 256} ;;
*) echo "BENCH_LINK: loopback or rtt40" >&2; exit 2 ;;
esac
case "$server_kind" in
nginx | slow) ;;
*) echo "BENCH_SERVER: nginx or slow" >&2; exit 2 ;;
esac
[ "$server_kind" = slow ] && [ "$link" != loopback ] && {
  echo "the slow sender runs on loopback only" >&2
  exit 2
}
driver="$build/bench/bench_download"
[ -x "$driver" ] || { echo "missing $driver: cmake --build $build --target bench_download" >&2; exit 2; }
for tool in curl /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is needed: scripts/install-deps.sh" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-bench-download.XXXXXX")
cleanup() {
  bench_nginx_stop
  bench_slow_server_stop
  [ "$link" = rtt40 ] && bench_link_stop "$work"
  umount "$work/out" 2>/dev/null || umount -l "$work/out" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir "$work/www" "$work/out"

largest=0
for mib in $sizes; do [ "$mib" -gt "$largest" ] && largest=$mib; done
if bench_in_private_mount_namespace &&
  mount -t tmpfs -o "size=$((largest + 64))m" orvanta-bench-out "$work/out" 2>/dev/null; then
  echo "target: tmpfs in a private mount namespace (the reference lands on the same one)"
else
  echo "target: $work/out (no tmpfs could be mounted; the disk is part of the figures)"
fi

# The programs run where the server is reached: loopback, or the client's namespace.
client=()
host=127.0.0.1
case "$link" in
rtt40)
  bench_link_start "$work" 20 || exit 2
  host=$bench_link_server_ip
  client=(ip netns exec "$bench_link_client_ns")
  echo "link: 40 ms round trip (vde_switch + wirefilter -d 20 between two namespaces)"
  ;;
*) echo "link: loopback" ;;
esac
case "$server_kind" in
nginx)
  if [ "$link" = rtt40 ]; then
    bench_nginx_start "$work" "$work/www" "$host" "$bench_link_server_ns" || exit 2
  else
    bench_nginx_start "$work" "$work/www" || exit 2
  fi
  port=$bench_nginx_port
  echo "server: nginx on $host:$port"
  ;;
slow)
  bench_slow_server_start "$work" "$work/www" || exit 2
  port=$bench_slow_port
  echo "server: Python's threaded HTTP server on $host:$port"
  ;;
esac
bench_say_load

# Whole-process runs; each prints "WALL_S CPU_S RSS_KIB [IN_PROCESS_S]".
run_tool() {
  local url=$1 target=$2 start end line
  start=$(bench_now)
  line=$("${client[@]}" /usr/bin/time -f '%U %S %M' -o "$work/time" \
    taskset -c "$bench_cpus" "$driver" "$url" "$target") || {
    echo "bench_download failed: $line" >&2
    return 2
  }
  end=$(bench_now)
  read -r user sys rss <"$work/time"
  echo "$(bench_seconds "$start" "$end") $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $rss $(sed -nE 's/.* seconds=([0-9.]+) .*/\1/p' <<<"$line")"
}
run_curl() {
  local url=$1 target=$2 start end
  start=$(bench_now)
  "${client[@]}" /usr/bin/time -f '%U %S %M' -o "$work/time" \
    taskset -c "$bench_cpus" sh -c 'curl -sf -o "$1" "$2" && sync -f "$1"' sh "$target" "$url" || {
    echo "curl failed" >&2
    return 2
  }
  end=$(bench_now)
  read -r user sys rss <"$work/time"
  echo "$(bench_seconds "$start" "$end") $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $rss"
}

missed=0
min_ratio=1.0
[ "$server_kind" = slow ] && min_ratio=$(awk 'BEGIN { printf "%.4f", 1 / 1.05 }')
for mib in $sizes; do
  name="file$mib.bin"
  head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/www/$name"
  url="http://$host:$port/$name"
  for f in tool curl inproc ratio cpu_tool cpu_curl cpu_ratio rss; do : >"$work/$f"; done
  for pair in $(seq 0 "$pairs"); do
    # Pair 0 warms the caches and is not counted; then the order alternates.
    order="tool curl"
    [ $((pair % 2)) -eq 0 ] && order="curl tool"
    for who in $order; do
      rm -f "$work/out/"*
      if [ "$who" = tool ]; then
        measured=$(run_tool "$url" "$work/out/tool.bin") || exit 2
        read -r t_wall t_cpu t_rss t_in <<<"$measured"
        cmp -s "$work/out/tool.bin" "$work/www/$name" || { echo "the tool's copy differs" >&2; exit 2; }
      else
        measured=$(run_curl "$url" "$work/out/curl.bin") || exit 2
        read -r c_wall c_cpu _ <<<"$measured"
        cmp -s "$work/out/curl.bin" "$work/www/$name" || { echo "curl's copy differs" >&2; exit 2; }
      fi
    done
    rm -f "$work/out/"*
    [ "$pair" -eq 0 ] && continue
    gib=$(awk -v m="$mib" 'BEGIN { print m / 1024 }')
    echo "$t_wall" >>"$work/tool"
    echo "$c_wall" >>"$work/curl"
    echo "$t_in" >>"$work/inproc"
    echo "$t_rss" >>"$work/rss"
    awk -v c="$c_wall" -v t="$t_wall" 'BEGIN { print c / t }' >>"$work/ratio"
    awk -v x="$t_cpu" -v g="$gib" 'BEGIN { print x / g }' >>"$work/cpu_tool"
    awk -v x="$c_cpu" -v g="$gib" 'BEGIN { print x / g }' >>"$work/cpu_curl"
    awk -v t="$t_cpu" -v c="$c_cpu" 'BEGIN { print (c > 0) ? t / c : 99 }' >>"$work/cpu_ratio"
    printf '%5d MiB pair %2d: tool %7.3f s (in-process %7.3f s, CPU %6.3f s, RSS %6.1f MiB)   curl+sync %7.3f s (CPU %6.3f s)\n' \
      "$mib" "$pair" "$t_wall" "$t_in" "$t_cpu" "$(awk -v k="$t_rss" 'BEGIN { print k / 1024 }')" "$c_wall" "$c_cpu"
  done
  rm -f "$work/www/$name"
  echo "$mib MiB, $pairs pairs, min / median / max:"
  printf '  tool, whole process       %s s\n' "$(bench_stats <"$work/tool")"
  printf '  tool, in-process          %s s\n' "$(bench_stats <"$work/inproc")"
  printf '  curl + sync -f            %s s\n' "$(bench_stats <"$work/curl")"
  printf '  throughput tool / curl    %s   (target: median >= %s)\n' "$(bench_stats <"$work/ratio")" "$min_ratio"
  printf '  CPU per GiB, tool         %s s\n' "$(bench_stats <"$work/cpu_tool")"
  printf '  CPU per GiB, curl         %s s\n' "$(bench_stats <"$work/cpu_curl")"
  printf '  CPU ratio tool / curl     %s' "$(bench_stats <"$work/cpu_ratio")"
  if [ "$link" = loopback ] && [ "$server_kind" = nginx ]; then printf '   (target: median <= 1.2)'; fi
  printf '\n  peak RSS of the tool      %s MiB\n' "$(awk '{ print $1 / 1024 }' "$work/rss" | bench_stats 1)"
  if awk -v r="$(bench_median <"$work/ratio")" -v m="$min_ratio" 'BEGIN { exit !(r < m) }'; then
    echo "MISSED: $mib MiB throughput ratio below $min_ratio"
    missed=1
  fi
  if [ "$link" = loopback ] && [ "$server_kind" = nginx ] &&
    awk -v r="$(bench_median <"$work/cpu_ratio")" 'BEGIN { exit !(r > 1.2) }'; then
    echo "MISSED: $mib MiB CPU per GiB above 1.2 x curl's"
    missed=1
  fi
done
exit "$missed"
