#!/usr/bin/env bash
# Peak memory of a stick update started from the window: orvanta-usb-tool on a
# private Xvfb, driven by keys as a user does it (Alt+U on the window, Return
# on the question and on the success message), the firmware of
# BENCH_FIRMWARE_MIB plus a 1 MiB channel list from nginx onto a tmpfs stick in
# a private mount namespace. The window finds the stick through a system root
# (scripts/demo-stick.sh) whose stick folder is that tmpfs. For each run it
# prints the window's resident size once the start-up check is done and its
# peak (VmHWM) after the update, and checks the files on the stick; beside it
# the peak of the minimal Qt window (bench_minimal_window) shown idle.
#
#   bench/window/update_rss.sh [BUILD_DIR]   (default: the repository's build/)
#
# Environment: BENCH_RUNS (3), BENCH_FIRMWARE_MIB (256), BENCH_CPUS.
# Target: median peak < 48 MiB. Exit 1 if missed, 2 if the run itself failed.
set -euo pipefail
shopt -s inherit_errexit

repo="$(cd "$(dirname "$0")/../.." && pwd)"
source "$repo/bench/common.sh"
bench_enter_mount_namespace "$0" "$@"
build="${1:-$repo/build}"
build="$(cd "$build" && pwd)"
runs="${BENCH_RUNS:-3}"
firmware_mib="${BENCH_FIRMWARE_MIB:-256}"
max_peak_mib=48

bin="$build/bin"
tool="$bin/orvanta-usb-tool"
minimal="$build/bench/bench_minimal_window"
for f in "$tool" "$minimal"; do
    [ -x "$f" ] || {
        echo "missing $f (build the targets orvanta-usb-tool and bench_minimal_window)" >&2
        exit 2
    }
done
for command in Xvfb xdotool; do
    command -v "$command" >/dev/null || {
        echo "$command is needed: scripts/install-deps.sh" >&2
        exit 2
    }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-bench.XXXXXX")"
stick_mounted=""
xvfb=""
running=""
cleanup() {
    [ -n "$running" ] && kill "$running" 2>/dev/null && wait "$running" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    bench_nginx_stop
    if [ -n "$stick_mounted" ]; then
        umount "$stick" 2>/dev/null || umount -l "$stick" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- server tree: the one bench/update times the tool against ----------------
source "$repo/bench/update/setup.sh"
update_bench_serve "$work" "$firmware_mib" || exit 2
folder=$update_folder
site=$update_site

# --- the stick: a tmpfs where the system root has its stick's folder ----------
sysroot="$work/root"
stick="$sysroot/media/demo/ORVSTICK"
mkdir -p "$stick"
bench_in_private_mount_namespace &&
    mount -t tmpfs -o "size=$((firmware_mib + 128))m" orvanta-bench-stick "$stick" 2>/dev/null || {
    echo "a tmpfs cannot be mounted here (needs a private mount namespace)" >&2
    exit 2
}
stick_mounted=1
"$repo/scripts/demo-stick.sh" "$sysroot" >/dev/null

# --- a display of its own -----------------------------------------------------
exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    sleep 0.02
done
[ -s "$work/display" ] || {
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 2
}
export DISPLAY=":$(head -n 1 "$work/display")" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
# The distributor's page opens in "the browser": a program that does nothing.
export BROWSER=true
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

kib_of() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# The window of process $1 whose title matches $2, waited for up to $3 s.
window_of() {
    local deadline=$((SECONDS + $3)) id
    while [ "$SECONDS" -lt "$deadline" ]; do
        id=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | tail -n 1) || true
        [ -n "$id" ] && {
            echo "$id"
            return 0
        }
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# Keys to window $1 as typed (no window manager: the focus is set directly).
press() {
    xdotool windowfocus --sync "$1" key "$2"
}

# BENCH_SAMPLE=FILE: the mappings of the largest moment seen (sampled every
# 20 ms) go to FILE.peak, those before the update to FILE.idle, the minimal
# window's to FILE.minimal; the end prints where they differ.
sample_largest() {
    local largest=0 now
    while now=$(awk '/^Rss:/ { print $2 }' "/proc/$1/smaps_rollup" 2>/dev/null) && [ -n "$now" ]; do
        if [ "$now" -gt "$largest" ]; then
            largest=$now
            cp "/proc/$1/smaps" "$2.new" 2>/dev/null && mv "$2.new" "$2"
        fi
        sleep 0.02
    done
}

# One update from the window; prints "BEFORE_KIB PEAK_KIB AFTER_KIB".
update_run() {
    find "$stick" -mindepth 1 -delete
    : >"$work/access.log"
    taskset -c "$bench_cpus" "$tool" --sysroot "$sysroot" --startup-delay 0 \
        --program-folder "$bin" --server "${site}orvanta/download/" --update-page "$site" \
        --distributor-page "${site}index_link.php?ref=usbtool" >"$work/tool.log" 2>&1 &
    running=$!
    local main question done_box idle peak after
    main=$(window_of "$running" "Orvanta USB-Stick" 30) || {
        echo "the window did not open:" >&2
        cat "$work/tool.log" >&2
        return 2
    }
    # The check is done when the catalogue was fetched and the button can be
    # pressed: until then Alt+U does nothing.
    question=""
    for _ in $(seq 1 200); do
        if grep -q "usb-list.csv" "$work/access.log"; then
            press "$main" alt+u
            question=$(window_of "$running" "Wollen Sie updaten" 1) && break
        fi
        sleep 0.1
    done
    [ -n "$question" ] || {
        echo "the update could not be started:" >&2
        cat "$work/tool.log" >&2
        return 2
    }
    idle=$(kib_of "$running" VmRSS)
    [ -n "${BENCH_SAMPLE:-}" ] && cp "/proc/$running/smaps" "$BENCH_SAMPLE.idle"
    press "$question" Return
    [ -n "${BENCH_SAMPLE:-}" ] && sample_largest "$running" "$BENCH_SAMPLE.peak" &
    done_box=$(window_of "$running" "Update erfolgreich" 600) || {
        echo "the update did not succeed:" >&2
        cat "$work/tool.log" >&2
        return 2
    }
    peak=$(kib_of "$running" VmHWM)
    after=$(kib_of "$running" VmRSS)
    press "$done_box" Return
    # The page opens; then the window closes as at logout.
    sleep 0.2
    kill -TERM "$running"
    wait "$running" || true
    running=""
    for pair in "$folder/bench_fw.bin.txt:bench_fw.bin" "$folder/bench_list.sdx.txt:bench_list.sdx" \
        "$bin/autorun.inf:autorun.inf" "$bin/orvantastick.ico:orvantastick.ico"; do
        cmp -s "${pair%:*}" "$stick/${pair##*:}" || {
            echo "stick: ${pair##*:} differs from ${pair%:*}" >&2
            ls -la "$stick" >&2
            return 2
        }
    done
    echo "$idle $peak $after"
}

# Resident KiB (Rss, Private_Dirty, Anonymous) per mapping of smaps file $1
# against $2, summed by file name, largest differences first.
smaps_diff() {
    awk '
        FNR == 1 { side = (FILENAME == ARGV[1]) ? 1 : 2 }
        /^[0-9a-f]+-[0-9a-f]+ / {
            name = (NF >= 6) ? $6 : "[anon]"
            for (i = 7; i <= NF; i++) name = name " " $i
            sub(/.*\//, "", name)
            next
        }
        $1 == "Rss:" { rss[name, side] += $2; names[name] = 1 }
        $1 == "Private_Dirty:" { dirty[name, side] += $2 }
        $1 == "Anonymous:" { anon[name, side] += $2 }
        END {
            for (n in names) {
                d = rss[n, 1] - rss[n, 2]
                if (d >= 64 || d <= -64)
                    printf "%8d %8d %8d %8d   %s\n", d, rss[n, 1], dirty[n, 1], anon[n, 1], n
            }
        }' "$1" "$2" | sort -n -r -k1,1
}

minimal_peak() {
    "$minimal" &
    running=$!
    window_of "$running" "" 30 >/dev/null || return 2
    sleep 0.5
    [ -n "${BENCH_SAMPLE:-}" ] && cp "/proc/$running/smaps" "$BENCH_SAMPLE.minimal"
    kib_of "$running" VmHWM
    kill -TERM "$running"
    wait "$running" || true
    running=""
}

echo "display: Xvfb $DISPLAY; stick: tmpfs in a private mount namespace"
echo "server: nginx at $site (firmware $firmware_mib MiB, channel list 1 MiB)"
bench_say_load
: >"$work/idle"
: >"$work/peak"
for run in $(seq 1 "$runs"); do
    measured=$(update_run) || exit 2
    read -r idle peak after <<<"$measured"
    echo "$idle" | awk '{ printf "%.1f\n", $1 / 1024 }' >>"$work/idle"
    echo "$peak" | awk '{ printf "%.1f\n", $1 / 1024 }' >>"$work/peak"
    printf 'run %2d: resident %6.1f MiB before the update, peak %6.1f MiB, %6.1f MiB after it\n' \
        "$run" "$(tail -n 1 "$work/idle")" "$(tail -n 1 "$work/peak")" \
        "$(awk -v k="$after" 'BEGIN { print k / 1024 }')"
done
minimal_kib=$(minimal_peak) || exit 2
echo "MiB, min / median / max of $runs runs:"
printf '  window before the update  %s\n' "$(bench_stats 1 <"$work/idle")"
printf '  window peak (VmHWM)       %s   (target: median < %s)\n' \
    "$(bench_stats 1 <"$work/peak")" "$max_peak_mib"
printf '  minimal Qt window, idle   %.1f\n' "$(awk -v k="$minimal_kib" 'BEGIN { print k / 1024 }')"
if [ -n "${BENCH_SAMPLE:-}" ]; then
    for pair in "idle:minimal:the window before the update against the minimal window" \
        "peak:idle:the window's largest moment against before the update (last run)"; do
        IFS=: read -r one other title <<<"$pair"
        echo "KiB by mapping, $title:"
        echo "    diff      Rss    dirty     anon   mapping"
        smaps_diff "$BENCH_SAMPLE.$one" "$BENCH_SAMPLE.$other" | head -n 30
    done
fi
if awk -v p="$(bench_median 1 <"$work/peak")" -v m="$max_peak_mib" 'BEGIN { exit !(p >= m) }'; then
    echo "MISSED: the window's peak is not under $max_peak_mib MiB"
    exit 1
fi
