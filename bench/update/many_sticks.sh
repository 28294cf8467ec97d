#!/usr/bin/env bash
# The many-sticks row: one orvanta-usb-tool --update onto BENCH_STICKS (8) tmpfs
# sticks beside the same sticks prepared by 8 single runs one after another, and
# beside curl -o of the two files plus 8 x (cp of the four files, sync -f). nginx
# serves all three; each is a whole process (or script) on the cores of
# BENCH_MANY_CPUS. A warm-up round, then rounds in rotating order.
#
#   bench/update/many_sticks.sh [BUILD_DIR]        (default: the repository's build/)
#
# Environment: BENCH_ROUNDS (5), BENCH_FIRMWARE_MIB (256), BENCH_STICKS (8),
# BENCH_MANY_CPUS (cores for the measured programs, default 8 of them: writing
# sticks at once needs more than one), BENCH_SERVER_CPUS. Target: median of
# (one run onto all sticks) / (the single runs) <= 0.5. Exit 1 if missed, 2 if
# a run itself failed.
set -euo pipefail
shopt -s inherit_errexit

repo="$(cd "$(dirname "$0")/../.." && pwd)"
source "$repo/bench/common.sh"
source "$repo/bench/update/setup.sh"
bench_enter_mount_namespace "$0" "$@"
build="${1:-$repo/build}"
build="$(cd "$build" && pwd)"
rounds="${BENCH_ROUNDS:-5}"
firmware_mib="${BENCH_FIRMWARE_MIB:-256}"
sticks="${BENCH_STICKS:-8}"
bench_cpus="${BENCH_MANY_CPUS:-$(awk -v n="$(nproc)" 'BEGIN { h = (n > 9) ? 9 : n - 1; print (h > 2) ? "2-" h : "0-" h }')}"
max_ratio=0.5

bin="$build/bin"
tool="$bin/orvanta-usb-tool"
for f in "$tool" "$bin/autorun.inf" "$bin/orvantastick.ico"; do
    [ -e "$f" ] || {
        echo "missing $f (build the target orvanta-usb-tool)" >&2
        exit 2
    }
done
bench_in_private_mount_namespace || {
    echo "no private mount namespace here: the sticks cannot be tmpfs mounts" >&2
    exit 2
}

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-bench-many.XXXXXX")"
cleanup() {
    bench_nginx_stop
    local m
    for m in "$work"/stick* "$work/pc"; do
        # Lazily when a killed run still holds a file there; the namespace is ours alone.
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- server tree -------------------------------------------------------------
mkdir -p "$work/pc"
update_bench_serve "$work" "$firmware_mib" || exit 2
base=$update_base

# --- the sticks and the PC's own folders, all tmpfs ----------------------------
# The private folder and curl's staging folder are on the PC's side, like a cache.
mount -t tmpfs -o "size=$((firmware_mib + 64))m" orvanta-bench-pc "$work/pc"
mkdir -p "$work/pc/cache" "$work/pc/staging"
export XDG_CACHE_HOME="$work/pc/cache"
stick_roots=()
for i in $(seq 1 "$sticks"); do
    mkdir -p "$work/stick$i"
    mount -t tmpfs -o "size=$((firmware_mib + 16))m" "orvanta-bench-stick$i" "$work/stick$i"
    stick_roots+=("$work/stick$i")
done

# The tool leaves identical files alone, so every run starts from empty sticks.
clear_sticks() {
    local s
    for s in "${stick_roots[@]}"; do find "$s" -mindepth 1 -delete; done
    find "$work/pc/staging" -mindepth 1 -delete
}
update_bench_tool_args "$bin"
common=("${update_tool_args[@]}")
many_args=("${common[@]}")
for s in "${stick_roots[@]}"; do many_args+=(--stick "$s"); done

singles_script='set -e
tool=$1
shift
for s in $STICKS; do
    "$tool" "$@" --stick "$s" >>"$LOG" 2>&1
done'
reference_script='set -e
curl -sf -o "$1/bench_fw.bin" "$2bench_fw.bin.txt" -o "$1/bench_list.sdx" "$2bench_list.sdx.txt"
for s in $STICKS; do
    cp "$1/bench_fw.bin" "$1/bench_list.sdx" "$3/autorun.inf" "$3/orvantastick.ico" "$s/"
    sync -f "$s"
done'
export STICKS="${stick_roots[*]}" LOG="$work/tool.log"

# Prints the wall-clock seconds of its arguments, run on the measuring cores.
timed() {
    clear_sticks
    : >"$LOG"
    local start end
    start=$(bench_now)
    bench_pinned "$@" >>"$LOG" 2>&1 || {
        echo "failed: $*" >&2
        cat "$LOG" >&2
        return 2
    }
    end=$(bench_now)
    bench_seconds "$start" "$end"
}

verify() {
    local s ok=0
    for s in "${stick_roots[@]}"; do
        update_bench_verify_stick "$s" "$bin" "$1" || ok=1
    done
    if [ -n "$(ls -A "$work/pc/cache")" ]; then
        echo "the private folder was left behind after $1" >&2
        ok=1
    fi
    return "$ok"
}

measure() {
    case "$1" in
    many) timed "$tool" "${many_args[@]}" ;;
    singles) timed sh -c "$singles_script" sh "$tool" "${common[@]}" ;;
    reference) timed sh -c "$reference_script" sh "$work/pc/staging" "$base" "$bin" ;;
    esac
}

for f in many singles reference vs_singles vs_reference; do : >"$work/$f"; done
echo "sticks: $sticks tmpfs in a private mount namespace; the PC's folders on tmpfs"
echo "server: nginx at $base (firmware $firmware_mib MiB, channel list 1 MiB)"
echo "reference: curl -o of both files, then per stick cp of the four files and sync -f"
bench_say_load
orders=("many singles reference" "singles reference many" "reference many singles")
for round in $(seq 0 "$rounds"); do
    declare -A took=()
    for who in ${orders[$((round % 3))]}; do
        took[$who]="$(measure "$who")" || exit 2
        verify "$who" || exit 2
    done
    [ "$round" -eq 0 ] && continue
    m=${took[many]} s=${took[singles]} r=${took[reference]}
    echo "$m" >>"$work/many"
    echo "$s" >>"$work/singles"
    echo "$r" >>"$work/reference"
    awk -v m="$m" -v s="$s" 'BEGIN { print m / s }' >>"$work/vs_singles"
    awk -v m="$m" -v r="$r" 'BEGIN { print m / r }' >>"$work/vs_reference"
    printf 'round %d: one run onto %d sticks %7.3f s   %d single runs %7.3f s   curl -o + %d x cp %7.3f s\n' \
        "$round" "$sticks" "$m" "$sticks" "$s" "$sticks" "$r"
done

ratio="$(bench_median <"$work/vs_singles")"
ok="$(awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { print (r <= m) ? 1 : 0 }')"
echo "min / median / max of $rounds rounds:"
printf '  one run onto %d sticks           %s s\n' "$sticks" "$(bench_stats <"$work/many")"
printf '  %d single runs one after another %s s\n' "$sticks" "$(bench_stats <"$work/singles")"
printf '  curl -o + %d x (cp, sync -f)     %s s\n' "$sticks" "$(bench_stats <"$work/reference")"
printf '  ratio one run / single runs     %s   (target: median <= %s)  %s\n' \
    "$(bench_stats <"$work/vs_singles")" "$max_ratio" "$([ "$ok" = 1 ] && echo ok || echo MISSED)"
printf '  ratio one run / reference       %s\n' "$(bench_stats <"$work/vs_reference")"
[ "$ok" = 1 ]
