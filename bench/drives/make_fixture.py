#!/usr/bin/env python3
"""Writes a system root for the drive benchmark: a system disk, STICKS removable
sticks with a FAT32 partition each (mounted, with udev entries), and padding mount
entries up to ENTRIES lines in all, either tmpfs-like (a device of their own, no
block device) or bind-like (folders of the system disk mounted again).

Usage: make_fixture.py ROOT STICKS ENTRIES tmpfs|bind
"""
import os
import sys


def write(root, path, text):
    full = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def link(root, path, target):
    full = os.path.join(root, path.lstrip("/"))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    os.symlink(target, full)


def add_disk(root, name, devno, removable, sectors):
    d = "/sys/devices/platform/host0/block/" + name
    write(root, d + "/dev", devno + "\n")
    write(root, d + "/removable", ("1" if removable else "0") + "\n")
    write(root, d + "/size", "%d\n" % sectors)
    write(root, d + "/ro", "0\n")
    os.makedirs(os.path.join(root, (d + "/queue").lstrip("/")), exist_ok=True)
    link(root, "/sys/block/" + name, "../devices/platform/host0/block/" + name)
    link(root, "/sys/class/block/" + name, "../../devices/platform/host0/block/" + name)
    link(root, "/sys/dev/block/" + devno, "../../devices/platform/host0/block/" + name)


def add_partition(root, disk, name, devno, sectors, number):
    d = "/sys/devices/platform/host0/block/%s/%s" % (disk, name)
    write(root, d + "/dev", devno + "\n")
    write(root, d + "/partition", "%d\n" % number)
    write(root, d + "/size", "%d\n" % sectors)
    write(root, d + "/ro", "0\n")
    link(root, "/sys/class/block/" + name,
         "../../devices/platform/host0/block/%s/%s" % (disk, name))
    link(root, "/sys/dev/block/" + devno,
         "../../devices/platform/host0/block/%s/%s" % (disk, name))


def main():
    root, sticks, entries, padding = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    lines = []
    mount_id = 20

    def mount(devno, fs_root, target, fstype, source):
        nonlocal mount_id
        lines.append("%d 1 %s %s %s rw,relatime shared:1 - %s %s rw\n"
                     % (mount_id, devno, fs_root, target, fstype, source))
        mount_id += 1

    add_disk(root, "sda", "8:0", False, 976773168)
    add_partition(root, "sda", "sda1", "8:1", 976771072, 1)
    mount("8:1", "/", "/", "ext4", "/dev/sda1")
    os.makedirs(os.path.join(root, "media/anna"), exist_ok=True)
    for i in range(sticks):
        disk = "stick%d" % i
        part = disk + "p1"
        part_devno = "259:%d" % (2 * i + 1)
        add_disk(root, disk, "259:%d" % (2 * i), True, 2048 * 64)
        add_partition(root, disk, part, part_devno, 2048 * 63, 1)
        target = "/media/anna/STICK%d" % i
        os.makedirs(os.path.join(root, target.lstrip("/")), exist_ok=True)
        mount(part_devno, "/", target, "vfat", "/dev/" + part)
        write(root, "/run/udev/data/b" + part_devno,
              "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\nE:ID_FS_LABEL_ENC=STICK%d\n" % i)
    # A stick plugged in but not mounted yet: the benchmark's arrival.
    add_disk(root, "spare", "259:99998", True, 2048 * 64)
    add_partition(root, "spare", "sparep1", "259:99999", 2048 * 63, 1)
    os.makedirs(os.path.join(root, "media/anna/SPARE"), exist_ok=True)
    write(root, "/run/udev/data/b259:99999",
          "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\nE:ID_FS_LABEL_ENC=SPARE\n")
    k = 0
    while len(lines) < entries:
        if padding == "tmpfs":
            mount("0:%d" % (100 + k), "/", "/run/pad/%d" % k, "tmpfs", "tmpfs")
        else:
            mount("8:1", "/srv/data/%d" % k, "/mnt/pad/%d" % k, "ext4", "/dev/sda1")
        k += 1
    write(root, "/proc/self/mountinfo", "".join(lines))


if __name__ == "__main__":
    main()
