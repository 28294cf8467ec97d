#!/usr/bin/env bash
# Download benchmark: a 256 MiB file of random bytes served by orvanta-demo-server
# on loopback, fetched with curl and with StreamingDownload (bench_download) in the
# same run, best of several runs each. Targets: StreamingDownload reaches at least
# 0.9 of curl's throughput, and its peak resident memory stays below 64 MiB.
# Usage: bench/download/run.sh [BUILD_DIR]   (default: build; BENCH_RUNS=5)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[ -d "$build" ] || build="$here/$build"
build=$(cd "$build" && pwd)
runs=${BENCH_RUNS:-5}
size_mib=256
server_bin="$build/bin/orvanta-demo-server"
driver_bin="$build/bench/bench_download"
for bin in "$server_bin" "$driver_bin"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $build --target orvanta-demo-server bench_download" >&2; exit 2; }
done
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 2; }

work=$(mktemp -d)
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/www" "$work/out"
head -c $((size_mib * 1024 * 1024)) /dev/urandom > "$work/www/big.bin.txt"

"$server_bin" --root "$work/www" --port 0 --quiet > "$work/server.log" &
server=$!
port=""
for _ in $(seq 100); do
  port=$(sed -nE 's#^Serving .* on http://127\.0\.0\.1:([0-9]+)/$#\1#p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the demo server did not start" >&2; exit 2; }
url="http://127.0.0.1:$port/big.bin.txt"

best_curl=""
best_driver=""
peak_rss=0
better() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(b == "" || a < b) }'; }
for run in $(seq "$runs"); do
  rm -f "$work/out/curl.bin"
  t=$(curl -s -o "$work/out/curl.bin" -w '%{time_total}' "$url")
  cmp -s "$work/out/curl.bin" "$work/www/big.bin.txt" || { echo "curl copy differs" >&2; exit 2; }
  rm -f "$work/out/curl.bin"
  curl_time=$t
  better "$t" "$best_curl" && best_curl=$t

  rm -f "$work/out/driver.bin"
  line=$("$driver_bin" "$url" "$work/out/driver.bin")
  cmp -s "$work/out/driver.bin" "$work/www/big.bin.txt" || { echo "driver copy differs" >&2; exit 2; }
  rm -f "$work/out/driver.bin"
  t=$(sed -nE 's/.* seconds=([0-9.]+) .*/\1/p' <<<"$line")
  rss=$(sed -nE 's/.* maxrss_kib=([0-9]+).*/\1/p' <<<"$line")
  better "$t" "$best_driver" && best_driver=$t
  [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
  printf 'run %d: curl %ss, StreamingDownload %ss, peak RSS %d KiB\n' "$run" \
    "$curl_time" "$t" "$rss"
done

awk -v mib="$size_mib" -v c="$best_curl" -v d="$best_driver" -v rss="$peak_rss" 'BEGIN {
  curl = mib / c; driver = mib / d; ratio = driver / curl; rss_mib = rss / 1024;
  printf "curl:              %8.1f MiB/s (best of runs)\n", curl
  printf "StreamingDownload: %8.1f MiB/s (best of runs, fsync and read-back included)\n", driver
  printf "ratio:             %8.2f (target >= 0.90)\n", ratio
  printf "peak RSS:          %8.1f MiB (target < 64 MiB)\n", rss_mib
  missed = 0
  if (ratio < 0.9) { print "MISSED: throughput ratio below 0.90"; missed = 1 }
  if (rss_mib >= 64) { print "MISSED: peak RSS not below 64 MiB"; missed = 1 }
  exit missed
}'
