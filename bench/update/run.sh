#!/usr/bin/env bash
# Times a full stick update run of orvanta-usb-tool (256 MiB firmware, 1 MiB
# channel list, served over loopback) against curl + cp of the same files and
# reads the tool's peak resident memory.
#
#   bench/update/run.sh [BUILD_DIR]        (default: the repository's build/)
#
# Environment: BENCH_RUNS (repetitions, default 5), BENCH_FIRMWARE_MIB (256).
# Targets: median of tool / (curl + cp) <= 1.1 and peak RSS < 64 MiB; exit 1 if
# missed, exit 2 if the run itself failed. It also prints what the read-back from the
# medium costs: bench_download of the firmware with and without it, in the same run.
set -euo pipefail
shopt -s inherit_errexit

repo="$(cd "$(dirname "$0")/../.." && pwd)"
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
build="${1:-$repo/build}"
build="$(cd "$build" && pwd)"
runs="${BENCH_RUNS:-5}"
firmware_mib="${BENCH_FIRMWARE_MIB:-256}"
max_ratio=1.1
max_rss_mib=64

bin="$build/bin"
tool="$bin/orvanta-usb-tool"
server="$bin/orvanta-demo-server"
for f in "$tool" "$server"; do
    [ -x "$f" ] || {
        echo "missing $f (build the targets orvanta-usb-tool and orvanta-demo-server)" >&2
        exit 2
    }
done
for f in autorun.inf orvantastick.ico; do
    [ -f "$bin/$f" ] || {
        echo "missing $bin/$f" >&2
        exit 2
    }
done

# A private mount namespace lets the stick be a real tmpfs without touching the
# machine's mount table; as non-root a user namespace grants the mount.
if [ -z "${ORVANTA_BENCH_REEXEC:-}" ]; then
    export ORVANTA_BENCH_REEXEC=1
    if unshare -m --propagation private true 2>/dev/null; then
        exec unshare -m --propagation private "$BASH" "$script" "$build"
    elif unshare -r -m --propagation private true 2>/dev/null; then
        exec unshare -r -m --propagation private "$BASH" "$script" "$build"
    fi
fi
# Mount only where the mount cannot leak into the caller's namespace.
private_ns=""
if [ "$(readlink /proc/self/ns/mnt)" != "$(readlink "/proc/$PPID/ns/mnt" 2>/dev/null)" ]; then
    private_ns=1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-bench.XXXXXX")"
server_pid=""
stick_mounted=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    if [ -n "$stick_mounted" ]; then
        # Lazily when a killed run still holds a file there; the namespace is ours alone.
        umount "$work/stick" 2>/dev/null || umount -l "$work/stick" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- server tree -------------------------------------------------------------
folder="$work/srv/orvanta/download"
mkdir -p "$folder" "$work/staging" "$work/stick"
cp "$repo/demo/orvanta/download/usb-version.txt" "$repo/demo/orvanta/download/usb-news.csv" \
    "$folder/"
{
    # model, picture, firmware, date, change note, then name and date for
    # Österreich, Deutschland, Italia, France, Spain.
    printf '%s\r\n' 'Breeze Plus;breeze_plus.bmp;bench_fw.bin;01.01.2026;Benchmark firmware;bench_list.sdx;01.01.2026;;;;;;;;'
    for i in 1 2 3 4 5 6 7 8; do
        printf '%s\r\n' "Bench Model $i;;;;;;;;;;;;;;"
    done
} >"$folder/usb-list.csv"
head -c "$((firmware_mib * 1024 * 1024))" /dev/urandom >"$folder/bench_fw.bin.txt"
head -c $((1024 * 1024)) /dev/urandom >"$folder/bench_list.sdx.txt"

# --- demo server on a free loopback port -------------------------------------
# Port 0 lets the server pick a free port and name it on its first line.
"$server" --root "$work/srv" --port 0 --quiet >"$work/server.log" 2>&1 &
server_pid=$!
base=""
for _ in $(seq 1 200); do
    kill -0 "$server_pid" 2>/dev/null || break
    port="$(sed -n 's#^Serving .* on http://127\.0\.0\.1:\([0-9]*\)/$#\1#p' "$work/server.log")"
    if [ -n "$port" ] &&
        [ "$(curl -s --max-time 2 "http://127.0.0.1:$port/orvanta/download/usb-version.txt" || true)" = "1.5" ]; then
        base="http://127.0.0.1:$port/orvanta/download/"
        break
    fi
    sleep 0.05
done
if [ -z "$base" ]; then
    echo "the demo server did not come up:" >&2
    cat "$work/server.log" >&2
    exit 2
fi

# --- the stick ---------------------------------------------------------------
stick="$work/stick"
if [ -n "$private_ns" ] &&
    mount -t tmpfs -o size=600m orvanta-bench-stick "$stick" 2>/dev/null; then
    stick_mounted=1
    stick_kind="tmpfs of 600 MiB in a private mount namespace"
else
    stick_kind="plain folder $stick (tmpfs mount not allowed here; figures include the disk)"
fi

# --- measuring ---------------------------------------------------------------
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# The tool leaves identical files alone, so every run starts from an empty stick.
clear_stick() { find "$stick" -mindepth 1 -delete; }

baseline() {
    rm -f "$work/staging/"*
    clear_stick
    local start end
    start="$(now)"
    if ! {
        curl -sf -o "$work/staging/bench_fw.bin" "${base}bench_fw.bin.txt" &&
            curl -sf -o "$work/staging/bench_list.sdx" "${base}bench_list.sdx.txt" &&
            cp "$work/staging/bench_fw.bin" "$work/staging/bench_list.sdx" "$bin/autorun.inf" \
                "$bin/orvantastick.ico" "$stick/"
    }; then
        echo "curl + cp failed" >&2
        return 2
    fi
    end="$(now)"
    elapsed "$start" "$end"
}

site="${base%orvanta/download/}"
tool_args=(--update --model "Orvanta Breeze Plus" --settings "Österreich" --stick "$stick" --yes
    --server "$base" --update-page "$site" --distributor-page "${site}index_link.php?ref=usbtool"
    --program-folder "$bin")

# Prints "SECONDS RSS_KIB"; the tool's output goes to $work/tool.log.
tool_run() {
    clear_stick
    local start end status=0 rss
    if [ -x /usr/bin/time ]; then
        start="$(now)"
        /usr/bin/time -f '%M' -o "$work/rss" "$tool" "${tool_args[@]}" >"$work/tool.log" 2>&1 ||
            status=$?
        end="$(now)"
        rss="$(tail -n 1 "$work/rss")"
    else
        # Without GNU time: the high-water mark, read until the process ends.
        start="$(now)"
        "$tool" "${tool_args[@]}" >"$work/tool.log" 2>&1 &
        local pid=$! hwm
        rss=0
        while hwm="$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)" &&
            [ -n "$hwm" ]; do
            rss="$hwm"
            sleep 0.02
        done
        wait "$pid" || status=$?
        end="$(now)"
    fi
    if [ "$status" -ne 0 ]; then
        echo "orvanta-usb-tool failed with exit status $status:" >&2
        cat "$work/tool.log" >&2
        return 2
    fi
    echo "$(elapsed "$start" "$end") $rss"
}

verify() {
    local ok=0 pair
    for pair in "$folder/bench_fw.bin.txt:bench_fw.bin" "$folder/bench_list.sdx.txt:bench_list.sdx" \
        "$bin/autorun.inf:autorun.inf" "$bin/orvantastick.ico:orvantastick.ico"; do
        if ! cmp -s "${pair%:*}" "$stick/${pair##*:}"; then
            echo "stick: ${pair##*:} differs from ${pair%:*}" >&2
            ok=1
        fi
    done
    return "$ok"
}

driver="$build/bench/bench_download"
[ -x "$driver" ] || {
    echo "missing $driver (build the target bench_download)" >&2
    exit 2
}
# min / median / max of the numbers on stdin
stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f / %.3f / %.3f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
median() { stats | awk -F' / ' '{ print $2 }'; }
: >"$work/ratios"
: >"$work/base.times"
: >"$work/tool.times"
: >"$work/verify.times"
: >"$work/noverify.times"

echo "stick: $stick_kind"
echo "server: $base (firmware $firmware_mib MiB, channel list 1 MiB)"
peak_kib=0
for run in $(seq 1 "$runs"); do
    b="$(baseline)" || exit 2
    verify || exit 2
    measured="$(tool_run)" || exit 2
    read -r t kib <<<"$measured"
    verify || exit 2
    grep -q "^open: " "$work/tool.log" || {
        echo "orvanta-usb-tool did not open the distributor page:" >&2
        cat "$work/tool.log" >&2
        exit 2
    }
    echo "$b" >>"$work/base.times"
    echo "$t" >>"$work/tool.times"
    awk -v t="$t" -v b="$b" 'BEGIN { print t / b }' >>"$work/ratios"
    if [ "$kib" -gt "$peak_kib" ]; then peak_kib="$kib"; fi
    # The read-back's share: the firmware alone, with and without it.
    clear_stick
    v="$("$driver" "${base}bench_fw.bin.txt" "$stick/bench_fw.bin" | sed -nE 's/.* seconds=([0-9.]+) .*/\1/p')"
    clear_stick
    nv="$("$driver" --no-verify "${base}bench_fw.bin.txt" "$stick/bench_fw.bin" | sed -nE 's/.* seconds=([0-9.]+) .*/\1/p')"
    clear_stick
    echo "$v" >>"$work/verify.times"
    echo "$nv" >>"$work/noverify.times"
    printf 'run %d: curl+cp %6.3f s   tool %6.3f s   tool peak RSS %6.1f MiB   firmware alone %6.3f s, without read-back %6.3f s\n' \
        "$run" "$b" "$t" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$v" "$nv"
done

ratio="$(median <"$work/ratios")"
peak_mib="$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
ratio_ok="$(awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { print (r <= m) ? 1 : 0 }')"
rss_ok="$(awk -v r="$peak_mib" -v m="$max_rss_mib" 'BEGIN { print (r < m) ? 1 : 0 }')"
verdict() { [ "$1" = 1 ] && echo ok || echo MISSED; }
readback="$(awk -v v="$(median <"$work/verify.times")" -v n="$(median <"$work/noverify.times")" \
    'BEGIN { printf "%.3f s (%.0f %% of the firmware download)", v - n, 100 * (v - n) / n }')"

echo "min / median / max of $runs runs:"
printf '  curl+cp               %s s\n' "$(stats <"$work/base.times")"
printf '  orvanta-usb-tool      %s s\n' "$(stats <"$work/tool.times")"
printf '  ratio tool/(curl+cp)  %s   (target: median <= %s)  %s\n' "$(stats <"$work/ratios")" \
    "$max_ratio" "$(verdict "$ratio_ok")"
printf '  firmware alone, with read-back from the medium     %s s\n' "$(stats <"$work/verify.times")"
printf '  firmware alone, without read-back (bench only)     %s s\n' "$(stats <"$work/noverify.times")"
printf '  cost of the read-back (medians)                    %s\n' "$readback"
printf '  peak RSS of the tool  %s MiB (target < %s MiB)  %s\n' "$peak_mib" "$max_rss_mib" \
    "$(verdict "$rss_ok")"
[ "$ratio_ok" = 1 ] && [ "$rss_ok" = 1 ]
