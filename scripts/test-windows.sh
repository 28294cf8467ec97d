#!/usr/bin/env bash
# Builds what is missing of the Windows cross build, makes a fresh Wine
# prefix and runs the portable and the Windows-only tests under Wine, with
# drives defined through Wine's mount manager. As root, FAT images on loop
# devices stand in for a stick and a USB hard disk. Ends with the line
# "windows: N passed, N failed".
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_WINDOWS_DIR:-$here/build-windows}
native=${BUILD_DIR:-$here/build}

portable_tests=(test_catalogue test_bar test_tray test_download_status test_download_fetch
  test_download_wholefile)
windows_tests=(test_win_volumes test_win_admin test_win_format)
window_tests=(test_win_devicechange)
targets=("${portable_tests[@]}" "${windows_tests[@]}" "${window_tests[@]}" definedrive
  orvanta-usb-tool fat32format orv_share)
{ "$here/scripts/build-windows.sh" "${targets[@]}" && "$here/scripts/build-windows.sh"; } >/dev/null || {
  echo "windows: the cross build failed"
  exit 1
}
qt=$("$here/scripts/build-qt-mingw.sh" | tail -n 1)
curl=$("$here/scripts/build-curl-mingw.sh" | tail -n 1)
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")

work=$(mktemp -d "${TMPDIR:-/tmp}/orvanta-wine.XXXXXX")
loops=()
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
winpath() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(winpath "$qt/bin");$(winpath "$curl/bin");$(winpath "$gcc_runtime");$(winpath /usr/x86_64-w64-mingw32/lib)"

"$wine" wineboot -i >/dev/null 2>&1
# Windows that take messages need a driver; the null driver needs no display.
"$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w
# Drives defined without a folder live only as long as the server does.
wineserver -p

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL!  $1"; }

define() { "$wine" "$build/tests/definedrive.exe" "$@"; }

drives=$work/drives
for letter in a b k l m; do
  mkdir -p "$drives/$letter"
  echo "present" >"$drives/$letter/present.txt"
done
define a removable "$drives/a" && define b removable "$drives/b" &&
  define k removable "$drives/k" && define n removable &&
  define l fixed "$drives/l" && define m cdrom "$drives/m" || fail "defining the drives"
export ORVANTA_WINE_DRIVES=defined

# Loop devices need root; without them the tests that use them say why.
attach() { # image -> loop device
  local loop
  loop=$(losetup --find --show "$1" 2>/dev/null) || return 1
  loops+=("$loop")
  echo "$loop"
}
fat_loop="" disk_loop="" new_loop=""
if [ "$(id -u)" -eq 0 ]; then
  truncate -s 100M "$work/stick.img"
  /usr/sbin/mkfs.fat -F 32 -n ORVSTICK "$work/stick.img" >/dev/null
  if fat_loop=$(attach "$work/stick.img"); then
    mkdir -p "$drives/j" && define j fixed "$drives/j" "$fat_loop" &&
      export ORVANTA_WINE_FAT_DRIVE='J:\'
  fi
  truncate -s 2200M "$work/disk.img"
  disk_loop=$(attach "$work/disk.img") || disk_loop=""
  [ -n "$disk_loop" ] && { mkdir -p "$drives/f" && define f fixed "$drives/f" "$disk_loop"; }
  # Connected by test_win_format while the format wizard waits for it.
  truncate -s 600M "$work/newdisk.img"
  if new_loop=$(attach "$work/newdisk.img"); then
    mkdir -p "$drives/g"
    export ORVANTA_WINE_NEW_DISK=$new_loop ORVANTA_WINE_NEW_DISK_FOLDER=$drives/g
  fi
fi

# Test functions that check Linux behaviour only (the proxy from http_proxy;
# Windows takes the system's proxy settings instead).
declare -A linux_only=([test_download_fetch]="usesSystemProxy")

run_test() { # name [platform]
  local name=$1 platform=${2:-offscreen} log=$work/$1.txt exe=$build/tests/$1.exe
  local functions=()
  if [ -n "${linux_only[$name]:-}" ]; then
    mapfile -t functions < <(QT_QPA_PLATFORM=offscreen "$wine" "$exe" -functions 2>/dev/null |
      tr -d '\r' | sed 's/()$//' | grep -vxF -e "${linux_only[$name]}" -e '')
  fi
  QT_QPA_PLATFORM=$platform ORVANTA_PROGRAM_DIR="$(winpath "$build/bin")" \
    timeout 300 "$wine" "$exe" -o "$(winpath "$log"),txt" "${functions[@]}" >/dev/null 2>&1
  local code=$?
  if [ $code -eq 0 ] && grep -q '^Totals: .* 0 failed' "$log"; then
    pass "$name ($(grep '^Totals:' "$log" | cut -d, -f1-3))"
  else
    fail "$name (exit $code)"
    grep -E '^(FAIL|QFATAL|   Loc|   Actual|   Expected)' "$log" 2>/dev/null | head -20
  fi
}

# The demo server on loopback, for the bundle and the update run.
port=$((20000 + RANDOM % 20000))
if [ -x "$native/bin/orvanta-demo-server" ]; then
  "$native/bin/orvanta-demo-server" --root "$here/demo" --port "$port" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/orvanta/download/usb-version.txt" && break
    sleep 0.1
  done
fi
base="http://127.0.0.1:$port"
servers=(--server "$base/orvanta/download/" --update-page "$base/" --distributor-page "$base/d")

for name in "${portable_tests[@]}" "${windows_tests[@]}"; do
  run_test "$name"
done
if [ -n "${ORVANTA_WINE_NEW_DISK:-}" ]; then
  if /usr/sbin/fsck.fat -n "$ORVANTA_WINE_NEW_DISK" >/dev/null 2>&1; then
    pass "the format wizard's disk is a clean FAT32"
  else
    fail "the format wizard's disk"; /usr/sbin/fsck.fat -n "$ORVANTA_WINE_NEW_DISK" 2>&1 | tail -5
  fi
fi

# One removable drive for the hot-plug test, so the stick is K: alone.
define b none
run_test test_win_devicechange windows

# The zip, unpacked, runs on its own DLLs: it lists K: as the stick, and its
# window starts against the demo server and stays up.
mkdir -p "$work/unpacked"
unzip -q "$build/orvanta-usb-tool-windows.zip" -d "$work/unpacked"
bundled=$work/unpacked/orvanta-usb-tool/orvanta-usb-tool.exe
out=$(WINEPATH= timeout 120 "$wine" "$bundled" --list-drives 2>/dev/null | tr -d '\r')
if grep -qxF 'USB-Stick: K:\' <<<"$out"; then
  pass "the unpacked zip lists K: as the stick"
else
  fail "the unpacked zip: --list-drives"; echo "$out"
fi
if [ -n "$server" ]; then
  out=$(WINEPATH= timeout 120 "$wine" "$bundled" --catalogue "${servers[@]}" 2>&1 | tr -d '\r')
  if grep -qxF 'Version: 1.5 (aktuell)' <<<"$out" && grep -qxF 'Receiver:' <<<"$out"; then
    pass "the unpacked zip runs the start-up check against the demo server"
  else
    fail "the unpacked zip: --catalogue"; echo "$out" | head -20
  fi
  WINEPATH= QT_QPA_PLATFORM=windows "$wine" "$bundled" "${servers[@]}" --startup-delay 0 \
    >/dev/null 2>&1 &
  window=$!
  sleep 8
  if kill -0 "$window" 2>/dev/null; then
    pass "the unpacked zip opens its window against the demo server"
  else
    fail "the unpacked zip's window ended by itself"
  fi
  kill "$window" 2>/dev/null
  wait "$window" 2>/dev/null
fi
define b removable "$drives/b"

# The formatter on a loop-backed drive, its refusals first.
formatter=$build/bin/fat32format.exe
format() { printf '%s\n' "$1" | timeout 120 "$wine" "$formatter" -c64 "$2" 2>&1; }
if [ -n "$disk_loop" ]; then
  before=$(head -c 1M "$work/disk.img" | md5sum)
  out=$(format n F:)
  if [ $? -ne 0 ] && ! grep -q '^Done' <<<"$out" && [ "$(head -c 1M "$work/disk.img" | md5sum)" = "$before" ]; then
    pass "fat32format: an answer other than y formats nothing"
  else
    fail "fat32format: formatted without a yes"; echo "$out"
  fi
  out=$(format y F:)
  code=$?
  if [ $code -eq 0 ] && grep -q '^Done' <<<"$out" && /usr/sbin/fsck.fat -n "$disk_loop" >/dev/null 2>&1 &&
    MTOOLS_SKIP_CHECK=1 minfo -i "$disk_loop" :: 2>/dev/null | grep -q 'cluster size: 64 sectors' &&
    MTOOLS_SKIP_CHECK=1 minfo -i "$disk_loop" :: 2>/dev/null | grep -q 'FAT32'; then
    pass "fat32format -c64 F: gives a clean FAT32 with 32 KiB clusters"
  else
    fail "fat32format -c64 F: (exit $code)"; echo "$out"
    /usr/sbin/fsck.fat -n "$disk_loop" 2>&1 | tail -5
  fi
else
  echo "SKIP   fat32format on a loop-backed drive: needs root for losetup"
fi
out=$(format y Z:)
if [ $? -ne 0 ] && ! grep -q '^Done' <<<"$out" && grep -q 'this program' <<<"$out"; then
  pass "fat32format refuses the drive it runs from"
else
  fail "fat32format formatted the drive it runs from"; echo "$out"
fi
out=$(format y M:)
if [ $? -ne 0 ] && ! grep -q '^Done' <<<"$out"; then
  pass "fat32format refuses a CD-ROM drive"
else
  fail "fat32format took a CD-ROM drive"; echo "$out"
fi

# An update run onto a removable letter, from the demo server on loopback.
if [ -n "$server" ]; then
  out=$(timeout 300 "$wine" "$build/bin/orvanta-usb-tool.exe" --update --yes --stick 'K:\' \
    --model 0 --settings 0 "${servers[@]}" 2>&1)
  code=$?
  if [ $code -eq 0 ] && [ -f "$drives/k/autorun.inf" ] && [ -f "$drives/k/orvantastick.ico" ] &&
    [ "$(ls "$drives/k" | wc -l)" -ge 5 ]; then
    pass "update run onto K:"
  else
    fail "update run onto K: (exit $code)"; echo "$out"; ls -la "$drives/k"
  fi
else
  echo "SKIP   update run: the native demo server is not built ($native/bin)"
fi

# --- endings: paths beyond the ANSI code page (stick folder and program folder
# with umlauts and "Ł") reach the wide Windows calls unchanged, end to end.
if [ -n "$server" ]; then
  wide_stick="$work/ŁÓDŹ Stick ä"
  wide_program="$work/Programm Łö"
  mkdir -p "$wide_stick" "$wide_program"
  cp "$build/bin/autorun.inf" "$build/bin/orvantastick.ico" "$wide_program/"
  out=$(LANG=C.UTF-8 timeout 300 "$wine" "$build/bin/orvanta-usb-tool.exe" --update --yes \
    --stick "$(winpath "$wide_stick")" --program-folder "$(winpath "$wide_program")" \
    --model 0 --settings 0 "${servers[@]}" 2>&1)
  code=$?
  if [ $code -eq 0 ] && [ -f "$wide_stick/autorun.inf" ] && [ -f "$wide_stick/orvantastick.ico" ] &&
    [ "$(ls "$wide_stick" | wc -l)" -eq 4 ] && [ -z "$(ls -A "$wide_stick" | grep '^\.')" ]; then
    pass "update run onto a folder and from a program folder named beyond the code page"
  else
    fail "update run with umlauts and Ł in the paths (exit $code)"; echo "$out"; ls -la "$wide_stick"
  fi
fi
# --- end of endings' block

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
