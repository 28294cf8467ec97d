#!/usr/bin/env bash
# Times a whole stick update run of orvanta-usb-tool (start-up and connection
# check included; firmware of BENCH_FIRMWARE_MIB, 1 MiB channel list) against
# one curl making the same requests, the stick files staged on the stick's
# own file system, moved into place with the program folder's two files and
# synced (sync -f), like the tool. nginx serves both; the stick is a tmpfs in
# a private mount namespace. Pairs alternate their order after a warm-up.
#
#   bench/update/run.sh [BUILD_DIR]        (default: the repository's build/)
#
# Environment: BENCH_PAIRS (11), BENCH_FIRMWARE_MIB (256), BENCH_CPUS,
# BENCH_SERVER_CPUS, BENCH_LINK=loopback | rtt40 (the server behind a 40 ms
# round trip, as bench/download/run.sh has it). Targets: median of tool / reference time <= 1.0, peak RSS
# of the tool < 32 MiB. Exit 1 if missed, 2 if the run itself failed. Beside
# it, bench_download's in-process figure for the firmware alone.
set -euo pipefail
shopt -s inherit_errexit

repo="$(cd "$(dirname "$0")/../.." && pwd)"
source "$repo/bench/common.sh"
source "$repo/bench/update/setup.sh"
bench_enter_mount_namespace "$0" "$@"
build="${1:-$repo/build}"
build="$(cd "$build" && pwd)"
pairs="${BENCH_PAIRS:-11}"
firmware_mib="${BENCH_FIRMWARE_MIB:-256}"
max_ratio=1.0
max_rss_mib=32
link="${BENCH_LINK:-loopback}"
case "$link" in
loopback | rtt40) ;;
*)
    echo "BENCH_LINK: loopback or rtt40" >&2
    exit 2
    ;;
esac

bin="$build/bin"
tool="$bin/orvanta-usb-tool"
driver="$build/bench/bench_download"
for f in "$tool" "$driver"; do
    [ -x "$f" ] || {
        echo "missing $f (build the targets orvanta-usb-tool and bench_download)" >&2
        exit 2
    }
done
for f in "$bin/autorun.inf" "$bin/orvantastick.ico" /usr/bin/time; do
    [ -f "$f" ] || {
        echo "missing $f" >&2
        exit 2
    }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/orvanta-bench.XXXXXX")"
stick_mounted=""
cleanup() {
    bench_nginx_stop
    [ "$link" = rtt40 ] && bench_link_stop "$work"
    if [ -n "$stick_mounted" ]; then
        # Lazily when a killed run still holds a file there; the namespace is ours alone.
        umount "$work/stick" 2>/dev/null || umount -l "$work/stick" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- server tree -------------------------------------------------------------
mkdir -p "$work/stick"
# The programs run where the server is reached: loopback, or the client's namespace.
client=()
if [ "$link" = rtt40 ]; then
    bench_link_start "$work" 20 || exit 2
    client=(ip netns exec "$bench_link_client_ns")
    update_bench_serve "$work" "$firmware_mib" "$bench_link_server_ip" "$bench_link_server_ns" ||
        exit 2
else
    update_bench_serve "$work" "$firmware_mib" || exit 2
fi
base=$update_base

# --- the stick ---------------------------------------------------------------
stick="$work/stick"
if bench_in_private_mount_namespace &&
    mount -t tmpfs -o "size=$((firmware_mib + 128))m" orvanta-bench-stick "$stick" 2>/dev/null; then
    stick_mounted=1
    stick_kind="tmpfs in a private mount namespace"
else
    stick_kind="plain folder $stick (tmpfs mount not allowed here; figures include the disk)"
fi

# The tool leaves identical files alone, so every run starts from an empty stick.
clear_stick() { find "$stick" -mindepth 1 -delete; }

update_bench_tool_args "$bin"
tool_args=("${update_tool_args[@]}" --stick "$stick")

# Prints "WALL_S CPU_S RSS_KIB"; the tool's output goes to $work/tool.log.
tool_run() {
    clear_stick
    local start end status=0 user sys rss
    start=$(bench_now)
    "${client[@]}" /usr/bin/time -f '%U %S %M' -o "$work/time" taskset -c "$bench_cpus" "$tool" \
        "${tool_args[@]}" >"$work/tool.log" 2>&1 || status=$?
    end=$(bench_now)
    if [ "$status" -ne 0 ]; then
        echo "orvanta-usb-tool failed with exit status $status:" >&2
        cat "$work/tool.log" >&2
        return 2
    fi
    read -r user sys rss <"$work/time"
    echo "$(bench_seconds "$start" "$end") $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $rss"
}

# The reference makes the tool's requests, as nginx logged them for one run of
# it, in one curl (one connection where the server keeps it), the stick files
# into a staging folder on the stick itself.
: >"$work/access.log"
tool_run >/dev/null || exit 2
kill -USR1 "$(cat "$work/nginx.pid")" 2>/dev/null || true
curl_args=()
requests=0
while read -r path; do
    case "$path" in
    */bench_fw.bin.txt) dest='$1/.staging/bench_fw.bin' ;;
    */bench_list.sdx.txt) dest='$1/.staging/bench_list.sdx' ;;
    *) dest=/dev/null ;;
    esac
    curl_args+=(-o "$dest" "$update_site${path#/}")
    requests=$((requests + 1))
done < <(sed -nE 's/^[^"]*"GET ([^ ]+) HTTP[^"]*".*/\1/p' "$work/access.log")
[ "$requests" -gt 0 ] || {
    echo "nginx logged no requests of the tool" >&2
    exit 2
}
connections=$(sed -nE 's/.* conn=([0-9]+)$/\1/p' "$work/access.log" | sort -u | wc -l)
reference_script='set -e
mkdir "$1/.staging"
curl -sf'
for a in "${curl_args[@]}"; do
    case "$a" in
    '$1/'*) reference_script+=" \"\$1/${a#\$1/}\"" ;;
    *) reference_script+=" '$a'" ;;
    esac
done
reference_script+='
mv "$1/.staging/"* "$1/"
rmdir "$1/.staging"
cp "$2/autorun.inf" "$2/orvantastick.ico" "$1/"
sync -f "$1"'

reference_run() {
    clear_stick
    local start end user sys rss
    start=$(bench_now)
    "${client[@]}" /usr/bin/time -f '%U %S %M' -o "$work/time" taskset -c "$bench_cpus" \
        sh -c "$reference_script" sh "$stick" "$bin" || {
        echo "the reference (curl + mv + cp + sync) failed" >&2
        return 2
    }
    end=$(bench_now)
    read -r user sys rss <"$work/time"
    echo "$(bench_seconds "$start" "$end") $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }') $rss"
}

verify() { update_bench_verify_stick "$stick" "$bin"; }

for f in ratios ref tool rss inproc; do : >"$work/$f"; done
echo "stick: $stick_kind"
echo "server: nginx at $base (firmware $firmware_mib MiB, channel list 1 MiB), link: $link"
echo "tool: $requests requests over $connections connections in one run"
echo "reference: one curl making the tool's $requests requests, mv, cp, sync -f"
bench_say_load
for pair in $(seq 0 "$pairs"); do
    order="tool ref"
    [ $((pair % 2)) -eq 0 ] && order="ref tool"
    for who in $order; do
        if [ "$who" = tool ]; then
            measured="$(tool_run)" || exit 2
            read -r t t_cpu kib <<<"$measured"
            verify || exit 2
            grep -q "^open: " "$work/tool.log" || {
                echo "orvanta-usb-tool did not open the distributor page:" >&2
                cat "$work/tool.log" >&2
                exit 2
            }
        else
            measured="$(reference_run)" || exit 2
            read -r b b_cpu _ <<<"$measured"
            verify || exit 2
        fi
    done
    clear_stick
    [ "$pair" -eq 0 ] && continue
    # In-process: the firmware alone through the download, read-back included.
    v="$("${client[@]}" taskset -c "$bench_cpus" "$driver" "${base}bench_fw.bin.txt" "$stick/bench_fw.bin" |
        sed -nE 's/.* seconds=([0-9.]+) .*/\1/p')"
    clear_stick
    echo "$b" >>"$work/ref"
    echo "$t" >>"$work/tool"
    echo "$kib" >>"$work/rss"
    echo "$v" >>"$work/inproc"
    awk -v t="$t" -v b="$b" 'BEGIN { print t / b }' >>"$work/ratios"
    printf 'pair %2d: reference %6.3f s (CPU %5.2f s)   tool %6.3f s (CPU %5.2f s, peak RSS %6.1f MiB)   firmware in-process %6.3f s\n' \
        "$pair" "$b" "$b_cpu" "$t" "$t_cpu" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$v"
done

ratio="$(bench_median <"$work/ratios")"
peak_kib="$(sort -n "$work/rss" | tail -n 1)"
peak_mib="$(awk -v k="$peak_kib" 'BEGIN { printf "%.1f", k / 1024 }')"
ratio_ok="$(awk -v r="$ratio" -v m="$max_ratio" 'BEGIN { print (r <= m) ? 1 : 0 }')"
rss_ok="$(awk -v r="$peak_mib" -v m="$max_rss_mib" 'BEGIN { print (r < m) ? 1 : 0 }')"
verdict() { [ "$1" = 1 ] && echo ok || echo MISSED; }

echo "min / median / max of $pairs pairs:"
printf '  reference (curl, mv, cp, sync -f)   %s s\n' "$(bench_stats <"$work/ref")"
printf '  orvanta-usb-tool, whole process     %s s\n' "$(bench_stats <"$work/tool")"
printf '  ratio tool / reference              %s   (target: median <= %s)  %s\n' \
    "$(bench_stats <"$work/ratios")" "$max_ratio" "$(verdict "$ratio_ok")"
printf '  firmware alone, in-process          %s s\n' "$(bench_stats <"$work/inproc")"
printf '  peak RSS of the tool                %s MiB (target: largest < %s MiB)  %s\n' \
    "$(awk '{ print $1 / 1024 }' "$work/rss" | bench_stats 1)" "$max_rss_mib" "$(verdict "$rss_ok")"
[ "$ratio_ok" = 1 ] && [ "$rss_ok" = 1 ]
