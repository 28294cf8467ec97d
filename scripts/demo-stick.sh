#!/usr/bin/env bash
# Builds a system root in DIR that holds one USB stick (a removable disk with
# a FAT32 partition mounted at /media/demo/ORVSTICK), for trying the tool
# without hardware: orvanta-usb-tool --sysroot DIR
set -euo pipefail
root=${1:?usage: demo-stick.sh DIR}
mkdir -p "$root"
root=$(cd "$root" && pwd)
dev=sys/devices/platform/host0/block/sdx
mkdir -p "$root/$dev/sdx1" "$root/$dev/queue" "$root/sys/block" "$root/sys/class/block" \
  "$root/sys/dev/block" "$root/run/udev/data" "$root/proc/self" "$root/media/demo/ORVSTICK"
echo "8:96" >"$root/$dev/dev"
echo 1 >"$root/$dev/removable"
echo 7864320 >"$root/$dev/size"
echo "8:97" >"$root/$dev/sdx1/dev"
echo 1 >"$root/$dev/sdx1/partition"
echo 7862272 >"$root/$dev/sdx1/size"
ln -sfn ../devices/platform/host0/block/sdx "$root/sys/block/sdx"
ln -sfn ../../devices/platform/host0/block/sdx "$root/sys/class/block/sdx"
ln -sfn ../../devices/platform/host0/block/sdx/sdx1 "$root/sys/class/block/sdx1"
ln -sfn ../../devices/platform/host0/block/sdx "$root/sys/dev/block/8:96"
ln -sfn ../../devices/platform/host0/block/sdx/sdx1 "$root/sys/dev/block/8:97"
printf 'E:ID_FS_LABEL_ENC=ORVSTICK\nE:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\n' \
  >"$root/run/udev/data/b8:97"
echo "30 1 8:97 / /media/demo/ORVSTICK rw,relatime shared:1 - vfat /dev/sdx1 rw" \
  >"$root/proc/self/mountinfo"
[ -e "$root/media/demo/ORVSTICK/USB.ini" ] ||
  printf '[Open]\r\nDir=\\Firmware\r\n' >"$root/media/demo/ORVSTICK/USB.ini"
mkdir -p "$root/media/demo/ORVSTICK/Firmware"
echo "$root"
