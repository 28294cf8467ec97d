#!/usr/bin/env bash
# Times fat32format -c64 against mkfs.fat -F 32 -s 64 on the same sparse
# image, alternately, as whole processes: a 32 GiB and a 2 TiB volume, each
# run on a freshly emptied image in the same folder. As root also on a loop
# device over the image, as the wizard's disks are block devices.
#
#   bench/format/run.sh [BUILD_DIR]   (default: the repository's build/)
#
# Environment: BENCH_RUNS (pairs per size, default 5), TMPDIR (where the
# images live; its file system must hold a 2 TiB sparse file).
# Prints min / median / max of the ratio fat32format / mkfs.fat per size.
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$repo/build}"
formatter="$build/bin/fat32format"
mkfs=/usr/sbin/mkfs.fat
runs="${BENCH_RUNS:-5}"
[ -x "$formatter" ] || { echo "missing $formatter (build the target fat32format)" >&2; exit 2; }
[ -x "$mkfs" ] || { echo "missing $mkfs (dosfstools)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-bench-format.XXXXXX")"
loop=""
cleanup() {
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

now() { date +%s%N; }

# Whole process, in nanoseconds; the image is emptied first so both start
# from the same unallocated file.
time_run() { # image size target command...
    local image=$1 size=$2 target=$3 start end
    shift 3
    truncate -s 0 "$image" && truncate -s "$size" "$image"
    [ -z "$loop" ] || losetup -c "$loop"
    start=$(now)
    "$@" "$target" >/dev/null 2>&1 </dev/null || { echo "failed: $* $target" >&2; exit 2; }
    end=$(now)
    echo $((end - start))
}

ours() { echo y | "$formatter" -c64 "$1"; }

stats() { # ratios... -> "min median max"
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "%.3f / %.3f / %.3f", v[1], m, v[NR] }'
}

bench() { # label size on-loop
    local label=$1 size=$2 image="$work/volume.img" target ratios=() ours_ns mkfs_ns i
    truncate -s "$size" "$image" || { echo "$label: no sparse file of $size here" >&2; return; }
    target=$image
    if [ "$3" = loop ]; then
        loop=$(losetup -f --show "$image") || { echo "$label: no loop device" >&2; return; }
        target=$loop
    fi
    local ours_all=() mkfs_all=()
    for ((i = 0; i < runs; i++)); do
        # Alternate which goes first, so neither always meets a warm cache.
        if ((i % 2 == 0)); then
            ours_ns=$(time_run "$image" "$size" "$target" ours)
            mkfs_ns=$(time_run "$image" "$size" "$target" "$mkfs" -F 32 -s 64)
        else
            mkfs_ns=$(time_run "$image" "$size" "$target" "$mkfs" -F 32 -s 64)
            ours_ns=$(time_run "$image" "$size" "$target" ours)
        fi
        ours_all+=("$(awk -v n="$ours_ns" 'BEGIN { printf "%.3f", n / 1e9 }')")
        mkfs_all+=("$(awk -v n="$mkfs_ns" 'BEGIN { printf "%.3f", n / 1e9 }')")
        ratios+=("$(awk -v a="$ours_ns" -v b="$mkfs_ns" 'BEGIN { printf "%.4f", a / b }')")
    done
    if [ -n "$loop" ]; then
        losetup -d "$loop"
        loop=""
    fi
    rm -f "$image"
    printf '%-22s fat32format s (min/median/max): %s\n' "$label" "$(stats "${ours_all[@]}")"
    printf '%-22s mkfs.fat s    (min/median/max): %s\n' "" "$(stats "${mkfs_all[@]}")"
    printf '%-22s ratio         (min/median/max): %s\n' "" "$(stats "${ratios[@]}")"
}

echo "fat32format -c64 vs mkfs.fat -F 32 -s 64, $runs alternating pairs each"
bench "32 GiB image" 32G image
bench "2 TiB image" 2T image
if [ "$(id -u)" -eq 0 ]; then
    bench "32 GiB loop device" 32G loop
    bench "2 TiB loop device" 2T loop
else
    echo "loop devices: skipped (needs root)"
fi
