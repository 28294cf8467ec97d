#!/usr/bin/env bash
# Download benchmark: files of random bytes (256 MiB and 1 GiB by default) served by
# orvanta-demo-server on loopback, fetched onto a tmpfs by `curl -o` and by
# StreamingDownload (bench_download: sync and read-back from the medium included),
# alternating in one run. Prints min / median / max of each and of the throughput
# ratio StreamingDownload / curl. Targets: median ratio >= 0.90, peak RSS < 64 MiB.
# Usage: bench/download/run.sh [BUILD_DIR]   (default: build; BENCH_RUNS=5,
#        BENCH_SIZES_MIB="256 1024")
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
build=${1:-build}
[ -d "$build" ] || build="$here/$build"
build=$(cd "$build" && pwd)
runs=${BENCH_RUNS:-5}
sizes=${BENCH_SIZES_MIB:-256 1024}
server_bin="$build/bin/orvanta-demo-server"
driver_bin="$build/bench/bench_download"
for bin in "$server_bin" "$driver_bin"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $build --target orvanta-demo-server bench_download" >&2; exit 2; }
done
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 2; }

# The target is a tmpfs in a private mount namespace, so the disk does not set the pace.
if [ -z "${ORVANTA_BENCH_REEXEC:-}" ]; then
  export ORVANTA_BENCH_REEXEC=1
  if unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private "$BASH" "$script" "$build"
  elif unshare -r -m --propagation private true 2>/dev/null; then
    exec unshare -r -m --propagation private "$BASH" "$script" "$build"
  fi
fi

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  umount "$work/out" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/www" "$work/out"
largest=0
for mib in $sizes; do [ "$mib" -gt "$largest" ] && largest=$mib; done
if [ "$(readlink /proc/self/ns/mnt)" != "$(readlink "/proc/$PPID/ns/mnt" 2>/dev/null)" ] &&
  mount -t tmpfs -o "size=$((largest + 64))m" orvanta-bench-out "$work/out" 2>/dev/null; then
  echo "target: tmpfs in a private mount namespace"
else
  echo "target: $work/out (no tmpfs could be mounted; the disk is part of the figures)"
fi

"$server_bin" --root "$work/www" --port 0 --quiet > "$work/server.log" &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -nE 's#^Serving .* on http://127\.0\.0\.1:([0-9]+)/$#\1#p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the demo server did not start" >&2; exit 2; }

# min / median / max of the numbers on stdin
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f / %.3f / %.3f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }

missed=0
for mib in $sizes; do
  name="big$mib.bin.txt"
  head -c $((mib * 1024 * 1024)) /dev/urandom > "$work/www/$name"
  url="http://127.0.0.1:$port/$name"
  : > "$work/curl.times"; : > "$work/driver.times"; : > "$work/ratios"; peak_rss=0
  for run in $(seq "$runs"); do
    rm -f "$work/out/"*
    tc=$(curl -s -o "$work/out/curl.bin" -w '%{time_total}' "$url")
    cmp -s "$work/out/curl.bin" "$work/www/$name" || { echo "curl copy differs" >&2; exit 2; }
    rm -f "$work/out/curl.bin"
    line=$("$driver_bin" "$url" "$work/out/driver.bin")
    cmp -s "$work/out/driver.bin" "$work/www/$name" || { echo "StreamingDownload copy differs" >&2; exit 2; }
    rm -f "$work/out/driver.bin"
    td=$(sed -nE 's/.* seconds=([0-9.]+) .*/\1/p' <<<"$line")
    rss=$(sed -nE 's/.* maxrss_kib=([0-9]+).*/\1/p' <<<"$line")
    [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
    echo "$tc" >> "$work/curl.times"; echo "$td" >> "$work/driver.times"
    awk -v c="$tc" -v d="$td" 'BEGIN { print c / d }' >> "$work/ratios"
    printf '%5d MiB run %d: curl %ss, StreamingDownload %ss, peak RSS %d KiB\n' "$mib" "$run" "$tc" "$td" "$rss"
  done
  rm -f "$work/www/$name"
  ratio_median=$(stats < "$work/ratios" | awk -F' / ' '{ print $2 }')
  printf '%5d MiB  curl s (min/median/max):              %s\n' "$mib" "$(stats < "$work/curl.times")"
  printf '%5d MiB  StreamingDownload s (min/median/max): %s\n' "$mib" "$(stats < "$work/driver.times")"
  printf '%5d MiB  throughput ratio (min/median/max):    %s  (target: median >= 0.90)\n' "$mib" "$(stats < "$work/ratios")"
  printf '%5d MiB  peak RSS of StreamingDownload:        %.1f MiB (target < 64 MiB)\n' "$mib" "$(awk -v k="$peak_rss" 'BEGIN { print k / 1024 }')"
  awk -v r="$ratio_median" 'BEGIN { exit !(r < 0.9) }' && { echo "MISSED: $mib MiB median ratio below 0.90"; missed=1; }
  [ "$peak_rss" -ge $((64 * 1024)) ] && { echo "MISSED: $mib MiB peak RSS not below 64 MiB"; missed=1; }
done
exit "$missed"
