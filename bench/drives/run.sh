#!/usr/bin/env bash
# Drive benchmark: `--list-drives` and one hot-plug reaction on fixture roots of
# 1/30/300 sticks x 10/1,000/10,000 mount entries (tmpfs-like and bind-like
# padding), beside `lsblk --sysroot` on the same root, alternating, several runs.
# Prints min / median / max of each time and of the ratio tool / lsblk.
# Targets: --list-drives median ratio <= 3 at every size; a reaction to an
# unrelated mount with 10,000 entries under 100 ms.
# Usage: bench/drives/run.sh [BUILD_DIR]   (default: build; BENCH_RUNS=5,
#        BENCH_STICKS="1 30 300", BENCH_ENTRIES="10 1000 10000", BENCH_PADDING="tmpfs bind")
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-build}
[ -d "$build" ] || build="$here/$build"
build=$(cd "$build" && pwd)
tool="$build/bin/orvanta-usb-tool"
hotplug="$build/bench/bench_hotplug"
for bin in "$tool" "$hotplug"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $build --target orvanta-usb-tool bench_hotplug" >&2; exit 2; }
done
command -v lsblk >/dev/null || { echo "lsblk (util-linux) is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
exec python3 - "$here/bench/drives/make_fixture.py" "$tool" "$hotplug" "$work" \
  "${BENCH_RUNS:-5}" "${BENCH_STICKS:-1 30 300}" "${BENCH_ENTRIES:-10 1000 10000}" \
  "${BENCH_PADDING:-tmpfs bind}" <<'PY'
import os, statistics, subprocess, sys, time

make, tool, hotplug, work, runs, sticks, entries, paddings = sys.argv[1:9]
runs = int(runs)

def timed(cmd):
    start = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000.0

def spread(values, digits=1):
    return "%.*f / %.*f / %.*f" % (digits, min(values), digits, statistics.median(values),
                                   digits, max(values))

print("times in ms as min / median / max over %d runs, alternating with the reference" % runs)
print("%-6s %-6s %-7s | %-26s | %-26s | %-20s | %-22s | %s" % (
    "sticks", "mounts", "padding", "--list-drives", "lsblk --sysroot", "ratio tool/lsblk",
    "reaction, unrelated", "reaction, stick arrives"))
worst_ratio, worst_reaction = 0.0, 0.0
for padding in paddings.split():
    for n in sticks.split():
        for e in entries.split():
            root = os.path.join(work, "%s-%s-%s" % (padding, n, e))
            os.mkdir(root)
            subprocess.run([sys.executable, make, root, n, e, padding], check=True)
            ours, ref = [], []
            for _ in range(runs):
                ours.append(timed([tool, "--list-drives", "--sysroot", root]))
                ref.append(timed(["lsblk", "--sysroot", root]))
            ratios = [a / b for a, b in zip(ours, ref)]
            reactions = {}
            for mode in ("unrelated", "arrival"):
                out = subprocess.run([hotplug, root, mode, str(runs)], check=True,
                                     capture_output=True, text=True).stdout
                reactions[mode] = [float(x) for x in out.split()]
            worst_ratio = max(worst_ratio, statistics.median(ratios))
            if int(e) >= 10000:
                worst_reaction = max(worst_reaction, statistics.median(reactions["unrelated"]))
            print("%-6s %-6s %-7s | %-26s | %-26s | %-20s | %-22s | %s" % (
                n, e, padding, spread(ours), spread(ref), spread(ratios, 2),
                spread(reactions["unrelated"]), spread(reactions["arrival"])))
            subprocess.run(["rm", "-rf", root], check=True)
print("largest median ratio --list-drives / lsblk: %.2f (target <= 3)" % worst_ratio)
print("largest median reaction to an unrelated mount at 10,000 entries: %.1f ms (target < 100)"
      % worst_reaction)
PY
