#!/usr/bin/env bash
# Drive benchmark.
#  1. `--list-drives` beside `lsblk --sysroot` on fixture roots of 1/30/300
#     sticks x 10/1,000/10,000 mount entries (tmpfs-like and bind-like
#     padding), whole processes, in pairs whose order alternates, after a
#     warm-up pair.
#  2. The hot-plug reaction to an unrelated mount on the real kernel table:
#     bench_hotplug fills a private mount namespace with real tmpfs mounts
#     (shared peers, as on a systemd desktop) up to 10/1,000/10,000 entries
#     and mounts one more; beside it, one read alone of each of the kernel's
#     three listings (mountinfo, mounts, mountstats). Then the same for a
#     mount of a disk's file system (a bind of /usr), which is read in full.
#     Both once on this kernel and once as on one without the listing of
#     mounts by ID (listmount/statmount refused, as on Debian 12's 6.1).
#  3. A stick arriving beside 1/30/300 sticks (and an unrelated mount) on the
#     fixture roots: no machine has 300 sticks, so their table and sysfs are
#     files there.
# Prints min / median / max of each time and of the ratios.
# Targets: --list-drives median ratio <= 3 at every size; the reaction to an
# unrelated mount on the real table at 10,000 entries <= 15 ms; a stick
# arriving beside 300 sticks <= 40 ms (medians). Exit 1 when one is missed.
# Usage: bench/drives/run.sh [BUILD_DIR]   (default: build; BENCH_PAIRS=11,
#        BENCH_STICKS="1 30 300", BENCH_ENTRIES="10 1000 10000",
#        BENCH_PADDING="tmpfs bind", BENCH_CPUS)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/bench/common.sh"
build=${1:-build}
[ -d "$build" ] || build="$here/$build"
build=$(cd "$build" && pwd)
tool="$build/bin/orvanta-usb-tool"
hotplug="$build/bench/bench_hotplug"
for bin in "$tool" "$hotplug"; do
  [ -x "$bin" ] || { echo "missing $bin: cmake --build $build --target orvanta-usb-tool bench_hotplug" >&2; exit 2; }
done
command -v lsblk >/dev/null || { echo "lsblk (util-linux) is needed" >&2; exit 2; }
# bench_hotplug makes its own mount namespace; a user namespace lets it as non-root.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(unshare -r)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
bench_say_load
python3 - "$here/bench/drives/make_fixture.py" "$tool" "$hotplug" "$work" \
  "${BENCH_PAIRS:-11}" "${BENCH_STICKS:-1 30 300}" "${BENCH_ENTRIES:-10 1000 10000}" \
  "${BENCH_PADDING:-tmpfs bind}" "$bench_cpus" "${as_root[*]:-}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

make, tool, hotplug, work, pairs, sticks, entries, paddings, cpus, as_root = sys.argv[1:11]
pairs = int(pairs)
pin = ["taskset", "-c", cpus] if shutil.which("taskset") else []
as_root = as_root.split()

def timed(cmd):
    start = time.perf_counter()
    subprocess.run(pin + cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000.0

def spread(values, digits=1):
    return "%.*f / %.*f / %.*f" % (digits, min(values), digits, statistics.median(values),
                                   digits, max(values))

def reactions(args, extra=()):
    # A warm-up run first, not counted.
    out = subprocess.run(as_root + pin + [hotplug] + args + [str(pairs + 1)] + list(extra),
                         check=True, capture_output=True, text=True).stdout.split("\n")[1:]
    rows = [[float(v) for v in line.split()] for line in out if line.strip()]
    return [r[0] for r in rows], [r[1:] for r in rows]

missed = []
print("times in ms as min / median / max over %d pairs" % pairs)
print("\n1. --list-drives beside lsblk --sysroot on fixture roots; 3. reactions there")
print("%-6s %-6s %-7s | %-22s | %-22s | %-18s | %-22s | %s" % (
    "sticks", "mounts", "padding", "--list-drives", "lsblk --sysroot", "ratio tool/lsblk",
    "unrelated mount", "stick arrives"))
worst_ratio, worst_arrival = 0.0, 0.0
for padding in paddings.split():
    for n in sticks.split():
        for e in entries.split():
            root = os.path.join(work, "%s-%s-%s" % (padding, n, e))
            os.mkdir(root)
            subprocess.run([sys.executable, make, root, n, e, padding], check=True)
            ours, ref = [], []
            for pair in range(pairs + 1):
                order = ("tool", "lsblk") if pair % 2 else ("lsblk", "tool")
                got = {}
                for who in order:
                    got[who] = timed([tool, "--list-drives", "--sysroot", root] if who == "tool"
                                     else ["lsblk", "--sysroot", root])
                if pair:
                    ours.append(got["tool"])
                    ref.append(got["lsblk"])
            ratios = [a / b for a, b in zip(ours, ref)]
            unrelated, _ = reactions(["fixture", root, "unrelated"])
            arrival, _ = reactions(["fixture", root, "arrival"])
            worst_ratio = max(worst_ratio, statistics.median(ratios))
            if int(n) >= 300:
                worst_arrival = max(worst_arrival, statistics.median(arrival))
            print("%-6s %-6s %-7s | %-22s | %-22s | %-18s | %-22s | %s" % (
                n, e, padding, spread(ours), spread(ref), spread(ratios, 2),
                spread(unrelated), spread(arrival)))
            shutil.rmtree(root)

print("\n2. a mount on the real kernel table (shared tmpfs mounts in a private namespace)")
print("%-6s %-9s %-7s | %-22s | %-22s | %-22s | %-22s" % (
    "kernel", "mount", "entries", "reaction", "mountinfo alone", "mounts alone",
    "mountstats alone"))
real_10000 = None
older_10000 = None
for kernel, extra in (("this", []), ("no IDs", ["without-listing-by-id"])):
    for kind in ("unrelated", "disk"):
        for e in entries.split():
            reaction, alone = reactions(["real", e], [kind] + extra)
            if kind == "unrelated" and int(e) >= 10000:
                if extra:
                    older_10000 = statistics.median(reaction)
                else:
                    real_10000 = statistics.median(reaction)
            print("%-6s %-9s %-7s | %-22s | %s" % (kernel, kind, e, spread(reaction), " | ".join(
                "%-22s" % spread([a[i] for a in alone]) for i in range(3))))

print("\nlargest median ratio --list-drives / lsblk: %.2f (target <= 3)" % worst_ratio)
if worst_ratio > 3:
    missed.append("--list-drives ratio")
if real_10000 is not None:
    print("median reaction to an unrelated mount, real table of 10,000 entries: %.1f ms "
          "(target <= 15)" % real_10000)
    if real_10000 > 15:
        missed.append("unrelated mount at 10,000 entries")
if older_10000 is not None:
    print("the same without the listing of mounts by ID (as on Linux 6.1): %.1f ms" % older_10000)
if worst_arrival:
    print("largest median reaction to a stick arriving beside 300 sticks: %.1f ms (target <= 40)"
          % worst_arrival)
    if worst_arrival > 40:
        missed.append("arrival beside 300 sticks")
for m in missed:
    print("MISSED: " + m)
sys.exit(1 if missed else 0)
PY
