#!/usr/bin/env bash
# Times one orvanta-usb-tool --update onto 8 sticks at once against 8 single runs
# one after another and against curl -o of the two files plus 8 x cp, on tmpfs
# sticks, alternating, and prints min / median / max of the ratios.
#
#   bench/update/many_sticks.sh [BUILD_DIR]        (default: the repository's build/)
#
# Environment: BENCH_RUNS (repetitions, default 3), BENCH_FIRMWARE_MIB (256),
# BENCH_STICKS (8). Target: median of (one run onto all sticks) / (single runs)
# <= 0.5; exit 1 if missed, exit 2 if a run itself failed.
set -euo pipefail
shopt -s inherit_errexit

repo="$(cd "$(dirname "$0")/../.." && pwd)"
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
build="${1:-$repo/build}"
build="$(cd "$build" && pwd)"
runs="${BENCH_RUNS:-3}"
firmware_mib="${BENCH_FIRMWARE_MIB:-256}"
sticks="${BENCH_STICKS:-8}"
max_ratio=0.5

bin="$build/bin"
tool="$bin/orvanta-usb-tool"
server="$bin/orvanta-demo-server"
for f in "$tool" "$server" "$bin/autorun.inf" "$bin/orvantastick.ico"; do
    [ -e "$f" ] || {
        echo "missing $f (build the targets orvanta-usb-tool and orvanta-demo-server)" >&2
        exit 2
    }
done

# The sticks are real tmpfs mounts, private to this run's mount namespace.
if [ -z "${ORVANTA_BENCH_REEXEC:-}" ]; then
    export ORVANTA_BENCH_REEXEC=1
    if unshare -m --propagation private true 2>/dev/null; then
        exec unshare -m --propagation private "$BASH" "$script" "$build"
    elif unshare -r -m --propagation private true 2>/dev/null; then
        exec unshare -r -m --propagation private "$BASH" "$script" "$build"
    fi
fi
if [ "$(readlink /proc/self/ns/mnt)" = "$(readlink "/proc/$PPID/ns/mnt" 2>/dev/null)" ]; then
    echo "no private mount namespace here: the sticks cannot be tmpfs mounts" >&2
    exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-bench-many.XXXXXX")"
server_pid=""
cleanup() {
    if [ -n "$server_pid" ]; then
        kill "$server_pid" 2>/dev/null || true
        wait "$server_pid" 2>/dev/null || true
    fi
    local m
    for m in "$work"/stick* "$work/pc"; do
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- server tree -------------------------------------------------------------
folder="$work/srv/orvanta/download"
mkdir -p "$folder" "$work/pc"
cp "$repo/demo/orvanta/download/usb-version.txt" "$repo/demo/orvanta/download/usb-news.csv" \
    "$folder/"
{
    printf '%s\r\n' 'Breeze Plus;breeze_plus.bmp;bench_fw.bin;01.01.2026;Benchmark firmware;bench_list.sdx;01.01.2026;;;;;;;;'
    for i in 1 2 3 4 5 6 7 8; do
        printf '%s\r\n' "Bench Model $i;;;;;;;;;;;;;;"
    done
} >"$folder/usb-list.csv"
head -c "$((firmware_mib * 1024 * 1024))" /dev/urandom >"$folder/bench_fw.bin.txt"
head -c $((1024 * 1024)) /dev/urandom >"$folder/bench_list.sdx.txt"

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
[ -n "$base" ] || {
    echo "the demo server did not come up:" >&2
    cat "$work/server.log" >&2
    exit 2
}

# --- sticks and the PC's own folder, all tmpfs ---------------------------------
stick_mib=$((firmware_mib + 16))
mount -t tmpfs -o size=$((firmware_mib + 64))m orvanta-bench-pc "$work/pc"
mkdir -p "$work/pc/cache" "$work/pc/staging"
stick_roots=()
for i in $(seq 1 "$sticks"); do
    mkdir -p "$work/stick$i"
    mount -t tmpfs -o size=${stick_mib}m "orvanta-bench-stick$i" "$work/stick$i"
    stick_roots+=("$work/stick$i")
done

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
clear_sticks() {
    local s
    for s in "${stick_roots[@]}"; do find "$s" -mindepth 1 -delete; done
    rm -rf "$work/pc/staging/"* "$work/pc/cache/"*
}
site="${base%orvanta/download/}"
common=(--update --model "Orvanta Breeze Plus" --settings "Österreich" --yes
    --server "$base" --update-page "$site" --distributor-page "${site}index_link.php?ref=usbtool"
    --program-folder "$bin")
export XDG_CACHE_HOME="$work/pc/cache"

run_tool() {
    "$tool" "$@" >"$work/tool.log" 2>&1 || {
        echo "orvanta-usb-tool failed with exit status $?:" >&2
        cat "$work/tool.log" >&2
        return 2
    }
}

many() {
    clear_sticks
    local args=() s start end
    for s in "${stick_roots[@]}"; do args+=(--stick "$s"); done
    start="$(now)"
    run_tool "${common[@]}" "${args[@]}" || return 2
    end="$(now)"
    elapsed "$start" "$end"
}

singles() {
    clear_sticks
    local s start end
    start="$(now)"
    for s in "${stick_roots[@]}"; do
        run_tool "${common[@]}" --stick "$s" || return 2
    done
    end="$(now)"
    elapsed "$start" "$end"
}

curl_cp() {
    clear_sticks
    local s start end staging="$work/pc/staging"
    start="$(now)"
    curl -sf -o "$staging/bench_fw.bin" "${base}bench_fw.bin.txt" &&
        curl -sf -o "$staging/bench_list.sdx" "${base}bench_list.sdx.txt" || return 2
    for s in "${stick_roots[@]}"; do
        cp "$staging/bench_fw.bin" "$staging/bench_list.sdx" "$bin/autorun.inf" \
            "$bin/orvantastick.ico" "$s/" || return 2
    done
    end="$(now)"
    elapsed "$start" "$end"
}

verify() {
    local s pair ok=0
    for s in "${stick_roots[@]}"; do
        for pair in "$folder/bench_fw.bin.txt:bench_fw.bin" \
            "$folder/bench_list.sdx.txt:bench_list.sdx" "$bin/autorun.inf:autorun.inf" \
            "$bin/orvantastick.ico:orvantastick.ico"; do
            cmp -s "${pair%:*}" "$s/${pair##*:}" || {
                echo "$s: ${pair##*:} differs from ${pair%:*} after $1" >&2
                ok=1
            }
        done
    done
    if [ -n "$(ls -A "$work/pc/cache")" ]; then
        echo "the private folder was left behind after $1" >&2
        ok=1
    fi
    return "$ok"
}

stats() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f / %.3f / %.3f", v[1], v[int((NR + 1) / 2)], v[NR] }'; }
median() { stats | awk -F' / ' '{ print $2 }'; }
: >"$work/many.times"
: >"$work/singles.times"
: >"$work/curl.times"
: >"$work/vs.singles"
: >"$work/vs.curl"

echo "sticks: $sticks tmpfs of $stick_mib MiB in a private mount namespace; private folder on tmpfs"
echo "server: $base (firmware $firmware_mib MiB, channel list 1 MiB)"
for run in $(seq 1 "$runs"); do
    # Alternating order, so neither side always meets a warm or a cold cache.
    if [ $((run % 2)) -eq 1 ]; then
        m="$(many)" || exit 2
        verify "one run onto $sticks sticks" || exit 2
        s="$(singles)" || exit 2
        verify "$sticks single runs" || exit 2
        c="$(curl_cp)" || exit 2
        verify "curl + cp" || exit 2
    else
        c="$(curl_cp)" || exit 2
        verify "curl + cp" || exit 2
        s="$(singles)" || exit 2
        verify "$sticks single runs" || exit 2
        m="$(many)" || exit 2
        verify "one run onto $sticks sticks" || exit 2
    fi
    echo "$m" >>"$work/many.times"
    echo "$s" >>"$work/singles.times"
    echo "$c" >>"$work/curl.times"
    awk -v m="$m" -v s="$s" 'BEGIN { print m / s }' >>"$work/vs.singles"
    awk -v m="$m" -v c="$c" 'BEGIN { print m / c }' >>"$work/vs.curl"
    printf 'run %d: one run onto %d sticks %7.3f s   %d single runs %7.3f s   curl -o + %d x cp %7.3f s\n' \
        "$run" "$sticks" "$m" "$sticks" "$s" "$sticks" "$c"
done

ratio="$(median <"$work/vs.singles")"
ok="$(awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { print (r <= m) ? 1 : 0 }')"
echo "min / median / max of $runs runs:"
printf '  one run onto %d sticks          %s s\n' "$sticks" "$(stats <"$work/many.times")"
printf '  %d single runs                  %s s\n' "$sticks" "$(stats <"$work/singles.times")"
printf '  curl -o + %d x cp               %s s\n' "$sticks" "$(stats <"$work/curl.times")"
printf '  ratio one run / single runs    %s   (target: median <= %s)  %s\n' \
    "$(stats <"$work/vs.singles")" "$max_ratio" "$([ "$ok" = 1 ] && echo ok || echo MISSED)"
printf '  ratio one run / (curl + cp)    %s\n' "$(stats <"$work/vs.curl")"
[ "$ok" = 1 ]
