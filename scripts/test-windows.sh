#!/usr/bin/env bash
# Builds what is missing of the Windows cross build, makes a fresh Wine
# prefix and runs under Wine the portable and the Windows-only tests, then
# what a user does: the zip unpacked into folders with blanks and umlauts,
# the installer run silently, the installed program, its uninstaller, the
# main window's chooser, stick panel, update and folders, a console run
# stopped by Ctrl-C. Drives are defined through Wine's mount manager; as
# root, FAT images on loop devices stand in for sticks and a USB hard disk,
# and are detached however the run ends. Every step's output and Wine's own messages are kept in
# build-windows/test-windows/logs; a failing step prints its log in full.
# Ends with the line "windows: N passed, N failed".
set -uo pipefail
# Debian's Wine has no preloader: it maps its fixed areas (the shared user
# data at 0x7ffe0000) only after the kernel has placed the heap, anywhere in
# the GiB above its loader at 0x7d000000. About one start in some thousands
# found its heap there and ended with "failed to map the shared user data".
# Without address randomisation the heap starts right behind the loader.
if [ -z "${ORVANTA_WINE_FIXED_LAYOUT:-}" ] && command -v setarch >/dev/null; then
  ORVANTA_WINE_FIXED_LAYOUT=1 exec setarch "$(uname -m)" -R "$0" "$@"
fi
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_WINDOWS_DIR:-$here/build-windows}
native=${BUILD_DIR:-$here/build}
triple=x86_64-w64-mingw32

portable_tests=(test_catalogue test_bar test_tray test_download_status test_download_fetch
  test_download_wholefile test_partfile test_private_cache_folder)
windows_tests=(test_win_volumes test_win_admin test_win_format)
window_tests=(test_win_devicechange test_win_window test_win_console)
targets=("${portable_tests[@]}" "${windows_tests[@]}" "${window_tests[@]}" definedrive
  orvanta-usb-tool fat32format orv_share)
mkdir -p "$build"
{ "$here/scripts/build-windows.sh" "${targets[@]}" && "$here/scripts/build-windows.sh"; } \
  >"$build/test-windows-build.txt" 2>&1 || {
  echo "windows: the cross build failed"
  cat "$build/test-windows-build.txt"
  exit 1
}
qt=$("$here/scripts/build-qt-mingw.sh" | tail -n 1)
curl=$("$here/scripts/build-curl-mingw.sh" | tail -n 1)
gcc_runtime=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
zip=$build/orvanta-usb-tool-windows.zip
setup=$build/orvanta-usb-tool-setup.exe
bundle=$build/bundle/orvanta-usb-tool

# Kept after the run: the logs. Removed: the prefix, the drives, the images.
out=$build/test-windows
logs=$out/logs
work=$out/work
rm -rf "$out"
mkdir -p "$logs" "$work"

export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=fixme-all
# No crash debugger: a crash fails its step at once with Wine's own line naming
# the fault, instead of a winedbg that can sit there until the step's timeout.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine=/usr/lib/wine/wine64

loops=()
locked_folders=()
server=""
namespace=""
detach_loops() {
  local loop
  for loop in "${loops[@]}"; do
    losetup -d "$loop" 2>/dev/null
  done
  loops=()
}
stop_wine() {
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
  [ -d "$WINEPREFIX" ] && wineserver -w 2>/dev/null
}
https_servers=()
# Wine's server keeps its lock in a folder named after the prefix's device and
# inode, inside a wine-XXXXXX folder of its own in the temporary folder, and
# leaves both when it ends.
server_folder=""
remove_server_folder() {
  [ -n "$server_folder" ] || return 0
  local folder
  for folder in "${TMPDIR:-/tmp}"/wine-*/"$server_folder"; do
    [ -d "$folder" ] || continue
    rm -rf "$folder"
    rmdir "${folder%/*}" 2>/dev/null
  done
}
# An X server of the run's own, its frame buffer a file, for what must really
# be drawn.
display=""
display_server=""
start_display() {
  command -v Xvfb >/dev/null || return 1
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -fbdir "$work" -nolisten tcp -noreset \
    3>"$work/display" >>"$log" 2>&1 &
  display_server=$!
  for _ in $(seq 50); do
    if [ -s "$work/display" ]; then
      display=:$(head -n 1 "$work/display")
      return 0
    fi
    sleep 0.1
  done
  stop_display
  return 1
}
stop_display() {
  if [ -n "$display_server" ]; then
    kill "$display_server" 2>/dev/null
    wait "$display_server" 2>/dev/null
  fi
  display_server=""
  display=""
}
stop_namespace() {
  if [ -n "$namespace" ]; then
    kill "$namespace" 2>/dev/null
    wait "$namespace" 2>/dev/null
    namespace=""
  fi
}
cleanup() {
  stop_display
  stop_namespace
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  local pid
  for pid in "${https_servers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  stop_wine
  remove_server_folder
  detach_loops
  local folder
  for folder in "${locked_folders[@]}"; do
    chattr -i "$folder" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

winpath() { echo "Z:${1//\//\\}"; }
export WINEPATH="$(winpath "$qt/bin");$(winpath "$curl/bin");$(winpath "$gcc_runtime");$(winpath /usr/$triple/lib)"

passed=0
failed=0
step=0
log=$logs/00-prefix.txt
begin() { # slug: the log of the next step
  step=$((step + 1))
  log=$logs/$(printf '%02d' "$step")-$1.txt
  : >"$log"
}
note() { printf '%s\n' "$@" >>"$log"; }
pass() { passed=$((passed + 1)); echo "PASS   $1"; }
fail() {
  failed=$((failed + 1))
  echo "FAIL!  $1 (log: ${log#"$build"/})"
  sed 's/^/    | /' "$log"
}
# Wine's messages go to the step's log; the program's own output to stdout.
w() { "$wine" "$@" 2>>"$log"; }
# The program's output, its code and Wine's messages all in the log.
run() { # command... -> $output, $code
  output=$(timeout 300 "$wine" "$@" 2>>"$log" | tr -d '\r')
  code=$?
  note "\$ $*" "(exit $code)" "$output"
}

# As root, Wine's server runs in a mount namespace of its own: what is mounted
# there (the window test's stick) is seen by a Wine program that runs there
# too, and by nothing outside.
in_namespace=()
if [ "$(id -u)" -eq 0 ]; then
  unshare -m --propagation private sleep infinity 2>>"$log" &
  namespace=$!
  for _ in $(seq 50); do
    if [ "$(readlink "/proc/$namespace/ns/mnt")" != "$(readlink /proc/self/ns/mnt)" ]; then
      in_namespace=(nsenter -t "$namespace" -m --)
      break
    fi
    sleep 0.1
  done
  [ ${#in_namespace[@]} -gt 0 ] || stop_namespace
fi
"${in_namespace[@]}" "$wine" wineboot -i >>"$log" 2>&1
server_folder=$(stat -c '%d %i' "$WINEPREFIX" | awk '{ printf "server-%x-%x", $1, $2 }')
# Windows that take messages need a driver; the null driver needs no display.
w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
wineserver -w
# Drives defined without a folder live only as long as the server does.
"${in_namespace[@]}" wineserver -p
c_drive=$WINEPREFIX/drive_c
user=$(w cmd /c 'echo %USERNAME%' | tr -d '\r')
appdata=$c_drive/users/$user/AppData/Roaming
localappdata=$c_drive/users/$user/AppData/Local

# The uninstaller goes on in a copy of itself after it returns.
gone() { # folder: waits up to 60 s for it to go
  for _ in $(seq 240); do
    [ -e "$1" ] || return 0
    sleep 0.25
  done
  return 1
}
listing() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }
define() { w "$build/tests/definedrive.exe" "$@"; }

begin drives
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
attach() { # image variable: the loop device into variable
  local loop
  loop=$(losetup --find --show "$1" 2>>"$log") || return 1
  loops+=("$loop")
  printf -v "$2" '%s' "$loop"
}
images=()
fat_loop="" disk_loop="" new_loop=""
if [ "$(id -u)" -eq 0 ]; then
  truncate -s 100M "$work/stick.img"
  /usr/sbin/mkfs.fat -F 32 -n ORVSTICK "$work/stick.img" >/dev/null
  if attach "$work/stick.img" fat_loop; then
    mkdir -p "$drives/j" && define j fixed "$drives/j" "$fat_loop" &&
      export ORVANTA_WINE_FAT_DRIVE='J:\'
  fi
  truncate -s 2200M "$work/disk.img"
  if attach "$work/disk.img" disk_loop; then
    mkdir -p "$drives/f" && define f fixed "$drives/f" "$disk_loop"
  fi
  # Connected by test_win_format while the format wizard waits for it; big
  # enough for a FAT32 with 32 KiB clusters (65,525 of them at least).
  truncate -s 2200M "$work/newdisk.img"
  if attach "$work/newdisk.img" new_loop; then
    mkdir -p "$drives/g"
    export ORVANTA_WINE_NEW_DISK=$new_loop ORVANTA_WINE_NEW_DISK_FOLDER=$drives/g
  fi
  images=("$work/stick.img" "$work/disk.img" "$work/newdisk.img")
fi

# Test functions that check Linux behaviour only (the proxy from http_proxy;
# Windows takes the system's proxy settings instead).
declare -A linux_only=([test_download_fetch]="usesSystemProxy")

inside=()  # what the next test runs under
through=() # the Wine program that starts it
run_test() { # name [platform [test function...]]
  local name=$1 platform=${2:-offscreen} exe=$build/tests/$1.exe
  local functions=("${@:3}")
  begin "$name"
  local results=$logs/$(printf '%02d' "$step")-$name.results.txt
  if [ -n "${linux_only[$name]:-}" ]; then
    mapfile -t functions < <(QT_QPA_PLATFORM=offscreen w "$exe" -functions |
      tr -d '\r' | sed 's/()$//' | grep -vxF -e "${linux_only[$name]}" -e '')
  fi
  QT_QPA_PLATFORM=$platform ORVANTA_PROGRAM_DIR="$(winpath "$build/bin")" \
    "${inside[@]}" timeout 300 "$wine" "${through[@]}" "$exe" -o "$(winpath "$results"),txt" "${functions[@]}" >>"$log" 2>&1
  local code=$?
  if [ $code -eq 0 ] && grep -q '^Totals: .* 0 failed' "$results"; then
    pass "$name ($(grep '^Totals:' "$results" | cut -d, -f1-3))"
  else
    note "(exit $code)" "--- the test's output:"
    [ -f "$results" ] && cat "$results" >>"$log"
    fail "$name (exit $code)"
  fi
}

# The demo server on loopback, for the bundle and the update runs.
port=$((20000 + RANDOM % 20000))
if [ -x "$native/bin/orvanta-demo-server" ]; then
  "$native/bin/orvanta-demo-server" --root "$here/demo" --port "$port" >"$logs/demo-server.txt" 2>&1 &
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
  begin format-wizard-disk
  if /usr/sbin/fsck.fat -n "$ORVANTA_WINE_NEW_DISK" >>"$log" 2>&1; then
    pass "the format wizard's disk is a clean FAT32"
  else
    fail "the format wizard's disk"
  fi
fi

# One removable drive for the hot-plug test, so the stick is K: alone.
define b none
run_test test_win_devicechange windows

# What Explorer shows of the two programs, and what the bundle holds.
begin bundle
bundle_ok=1
for exe in orvanta-usb-tool fat32format; do
  sections=$($triple-objdump -h "$bundle/$exe.exe")
  resources=$($triple-strings -el "$bundle/$exe.exe"; $triple-strings "$bundle/$exe.exe")
  for want in '.rsrc'; do
    grep -qF "$want" <<<"$sections" || { note "$exe.exe: no $want section"; bundle_ok=0; }
  done
  for want in 'FileDescription' 'CompanyName' 'Orvanta USB-Stick Tool' '1.5' \
    'level="asInvoker"' 'PerMonitorV2' '<longPathAware' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    grep -qF -- "$want" <<<"$resources" || { note "$exe.exe: no $want in its resources"; bundle_ok=0; }
  done
done
while read -r binary; do
  if $triple-objdump -h "$binary" | grep -q '\.debug_'; then
    note "not stripped: ${binary#"$bundle"/}"
    bundle_ok=0
  fi
done < <(find "$bundle" -name '*.exe' -o -name '*.dll')
plugins=$(cd "$bundle" && find platforms styles tls imageformats -name '*.dll' 2>/dev/null | sort | tr '\n' ' ')
[ "$plugins" = "platforms/qwindows.dll styles/qwindowsvistastyle.dll " ] ||
  { note "plugins: $plugins"; bundle_ok=0; }
for file in LIESMICH.txt translations/qtbase_de.qm LICENSES/LGPL-3.0.txt LICENSES/GPL-3.0.txt \
  LICENSES/LIESMICH-Qt.txt LICENSES/GCC-copyright.txt LICENSES/mingw-w64-copyright.txt \
  LICENSES/curl-copyright.txt libcurl.dll; do
  [ -s "$bundle/$file" ] || { note "missing: $file"; bundle_ok=0; }
done
note "unpacked: $(du -sb "$bundle" | cut -f1) bytes, zip: $(stat -c %s "$zip"), setup: $(stat -c %s "$setup")"
if [ $bundle_ok -eq 1 ]; then
  pass "the bundle: resources and manifests, stripped, only the plugins used, texts and licences"
else
  fail "the bundle"
fi

# The window, started, then closed as Windows closes it (WM_CLOSE): it saves
# its options. Qt's German texts must come from beside the program.
# A Windows path as Wine's traces write it: backslashes doubled, other
# than ASCII as \xxxx.
traced() { perl -CSA -e '$_ = $ARGV[0]; s/\\/\\\\/g; s/([^\x00-\x7f])/sprintf("\\%04x", ord $1)/ge; print' "$1"; }
window_round() { # exe args...: starts it, waits, closes it -> $window_code, $window_files
  local exe=$1
  shift
  WINEPATH= QT_QPA_PLATFORM=windows WINEDEBUG=fixme-all,+file "$wine" "$exe" "$@" \
    >>"$log.window" 2>&1 &
  local window=$!
  local up=0
  for _ in $(seq 80); do
    sleep 0.25
    kill -0 "$window" 2>/dev/null || break
    if grep -q 'qtbase_de.qm' "$log.window" 2>/dev/null; then
      up=1
      break
    fi
  done
  sleep 3
  if ! kill -0 "$window" 2>/dev/null; then
    note "the window ended by itself"
    wait "$window"
    window_code=$?
    return
  fi
  [ $up -eq 1 ] || note "Qt's German texts were not opened within 20 s"
  w taskkill /im "${exe##*\\}" >>"$log"
  for _ in $(seq 80); do
    kill -0 "$window" 2>/dev/null || break
    sleep 0.25
  done
  if kill -0 "$window" 2>/dev/null; then
    note "the window did not close on WM_CLOSE"
    kill "$window"
  fi
  wait "$window"
  window_code=$?
  # Wine's file trace is long: only the files the program opened stay.
  window_files=$(grep -a 'trace:file:CreateFileW L".*\(qtbase_de\|Settings\)' "$log.window" |
    cut -c1-300)
  note "$window_files"
  rm -f "$log.window"
}

# The zip, unpacked into a folder with a blank and an umlaut, runs on its own
# DLLs: it lists K: as the stick, checks against the demo server, and its
# window keeps its options beside it, where this user may write.
portable="$c_drive/Programme/Orvanta Übung"
mkdir -p "$portable"
unzip -q "$zip" -d "$work/unzipped" && cp -r "$work/unzipped/orvanta-usb-tool/." "$portable/"
portable_exe='C:\Programme\Orvanta Übung\orvanta-usb-tool.exe'
begin zip-list-drives
WINEPATH= run "$portable_exe" --list-drives
if [ "$code" -eq 0 ] && grep -qxF 'USB-Stick: K:\' <<<"$output"; then
  pass "the unpacked zip in \"C:\\Programme\\Orvanta Übung\" lists K: as the stick"
else
  fail "the unpacked zip: --list-drives"
fi
if [ -n "$server" ]; then
  begin zip-catalogue
  WINEPATH= run "$portable_exe" --catalogue "${servers[@]}"
  if grep -qxF 'Version: 1.5 (aktuell)' <<<"$output" && grep -qxF 'Receiver:' <<<"$output"; then
    pass "the unpacked zip runs the start-up check against the demo server"
  else
    fail "the unpacked zip: --catalogue"
  fi
  begin zip-window
  window_round "$portable_exe" "${servers[@]}" --startup-delay 0
  if [ "$window_code" -eq 0 ] && [ -f "$portable/Settings.ini" ] &&
    grep -qF "$(traced "${portable_exe%\\*}\\translations\\qtbase_de.qm")\"" <<<"$window_files"; then
    pass "the unpacked zip's window loads Qt's German texts beside it and saves Settings.ini there on close"
  else
    ls -la "$portable" >>"$log"
    fail "the unpacked zip's window (exit $window_code)"
  fi
fi

# German text on a console whose code page is 850, as on a German Windows: the
# console shows the umlauts and keeps its code page; a pipe gets UTF-8.
begin console
printf '@chcp 850\r\n@"%s" --list-drives\r\n@chcp\r\n' "$(winpath "$bundle/orvanta-usb-tool.exe")" \
  >"$work/console.bat"
console_text=$(WINEDEBUG=-all LC_ALL=C.UTF-8 script -qec "$wine cmd /c '$(winpath "$work/console.bat")'" \
  /dev/null 2>>"$log" |
  perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[?0-9;]*[a-zA-Z]//g; s/\e\][^\a]*\a//g' | tr -d '\r')
note "$console_text"
WINEPATH= run "$portable_exe" --list-drives
if grep -qxF 'Wechseldatenträger:' <<<"$console_text" &&
  [ "$(grep -c 'Active code page: 850' <<<"$console_text")" -eq 2 ] &&
  grep -qxF 'Wechseldatenträger:' <<<"$output"; then
  pass "German text on a console with code page 850 and in a pipe"
else
  fail "German text on the console"
fi

# A program folder this user cannot write (an immutable folder, so even
# root cannot): the options go to %APPDATA%, nothing into the folder.
if [ "$(id -u)" -eq 0 ]; then
  begin read-only-folder
  locked="$c_drive/Program Files/Orvanta"
  mkdir -p "$locked"
  cp -r "$work/unzipped/orvanta-usb-tool/." "$locked/"
  before=$(listing "$locked")
  if chattr +i "$locked" 2>>"$log"; then
    locked_folders+=("$locked")
    window_round 'C:\Program Files\Orvanta\orvanta-usb-tool.exe' "${servers[@]}" --startup-delay 0
    after=$(listing "$locked")
    chattr -i "$locked"
    note "$(diff <(echo "$before") <(echo "$after"))"
    if [ "$window_code" -eq 0 ] && [ "$before" = "$after" ] &&
      [ -f "$appdata/Orvanta USB-Stick Tool/Settings.ini" ]; then
      pass "a program folder this user cannot write keeps Settings.ini in %APPDATA%\\Orvanta USB-Stick Tool"
    else
      fail "the read-only program folder (exit $window_code)"
    fi
    rm -f "$appdata/Orvanta USB-Stick Tool/Settings.ini"
  else
    echo "SKIP   a read-only program folder: chattr +i is not possible here"
  fi
fi

# The installer, silently, for this user: no elevation, into
# %LOCALAPPDATA%\Programs, a Start-menu entry, an entry in "Apps & Features".
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvantaUsbStickTool'
installed="$localappdata/Programs/Orvanta USB-Stick Tool"
installed_exe='C:\users\'"$user"'\AppData\Local\Programs\Orvanta USB-Stick Tool\orvanta-usb-tool.exe'
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Orvanta USB-Stick Tool.lnk"
# What an update run puts on the stick: the program folder's files, the
# firmware and the channel list.
stick_written() { # folder
  [ -f "$1/autorun.inf" ] && [ -f "$1/orvantastick.ico" ] &&
    compgen -G "$1/*.bin" >/dev/null && compgen -G "$1/*.sdx" >/dev/null
}
registry_value() { # root value
  w reg query "$1\\$uninstall_key" /v "$2" | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
begin install
run "$(winpath "$setup")" /S
expected=$( (listing "$bundle"; echo uninstall.exe) | LC_ALL=C sort)
got=$([ -d "$installed" ] && listing "$installed")
uninstall=$(registry_value HKCU QuietUninstallString)
note "uninstall: $uninstall" "$(diff <(echo "$expected") <(echo "$got"))"
if [ "$code" -eq 0 ] && [ "$got" = "$expected" ] && [ -f "$shortcut" ] &&
  [ "$(registry_value HKCU DisplayName)" = "Orvanta USB-Stick Tool" ] &&
  [ "$(registry_value HKCU DisplayVersion)" = "1.5" ] && [ -n "$uninstall" ]; then
  pass "setup /S installs every file of the bundle for this user, with a Start-menu entry and an uninstaller"
else
  fail "setup /S (exit $code)"
fi

begin installed-list-drives
WINEPATH= run "$installed_exe" --list-drives
if [ "$code" -eq 0 ] && grep -qxF 'USB-Stick: K:\' <<<"$output"; then
  pass "the installed program lists K: as the stick"
else
  fail "the installed program: --list-drives"
fi
if [ -n "$server" ]; then
  # Neither the update nor the window writes into the installed folder.
  before=$(listing "$installed")
  begin installed-update
  rm -rf "${drives:?}/k/"*
  WINEPATH= run "$installed_exe" --update --yes --stick 'K:\' --model 0 --settings 0 "${servers[@]}"
  if [ "$code" -eq 0 ] && stick_written "$drives/k"; then
    pass "the installed program updates the stick on K: from the demo server"
  else
    ls -la "$drives/k" >>"$log"
    fail "the installed program: update onto K: (exit $code)"
  fi
  begin installed-window
  window_round "$installed_exe" "${servers[@]}" --startup-delay 0
  after=$(listing "$installed")
  note "$(diff <(echo "$before") <(echo "$after"))"
  if [ "$window_code" -eq 0 ] && [ -f "$appdata/Orvanta USB-Stick Tool/Settings.ini" ] &&
    [ "$before" = "$after" ]; then
    pass "the installed program keeps Settings.ini in %APPDATA%\\Orvanta USB-Stick Tool and writes nothing into its folder"
  else
    fail "the installed program's window (exit $window_code)"
  fi
fi

begin uninstall
# The uninstaller's command line as "Apps & Features" runs it.
uninstaller=${uninstall%\" *}
uninstaller=${uninstaller#\"}
run "$uninstaller" ${uninstall##*\" }
gone "$installed"
if [ "$code" -eq 0 ] && [ ! -e "$installed" ] && [ ! -e "$shortcut" ] &&
  [ -z "$(registry_value HKCU DisplayName)" ] &&
  { [ -z "$server" ] || [ -f "$appdata/Orvanta USB-Stick Tool/Settings.ini" ]; }; then
  pass "the uninstaller removes every installed file, the Start-menu entry and its entry, and keeps the settings"
else
  [ -d "$installed" ] && listing "$installed" >>"$log"
  fail "the uninstaller (exit $code)"
fi

# For all users, into Program Files and HKLM (Wine's user is an administrator).
begin install-all-users
all_users="$c_drive/Program Files/Orvanta USB-Stick Tool"
run "$(winpath "$setup")" /S /AllUsers
got=$([ -d "$all_users" ] && listing "$all_users")
uninstall=$(registry_value HKLM QuietUninstallString)
note "uninstall: $uninstall"
if [ "$code" -eq 0 ] && [ "$got" = "$expected" ] &&
  [ -f "$c_drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Orvanta USB-Stick Tool.lnk" ] &&
  [ -n "$uninstall" ]; then
  uninstaller=${uninstall%\" *}
  uninstaller=${uninstaller#\"}
  run "$uninstaller" ${uninstall##*\" }
  gone "$all_users"
  if [ "$code" -eq 0 ] && [ ! -e "$all_users" ] && [ -z "$(registry_value HKLM DisplayName)" ]; then
    pass "setup /S /AllUsers installs into Program Files, its uninstaller removes it again"
  else
    fail "the all-users uninstaller (exit $code)"
  fi
else
  fail "setup /S /AllUsers (exit $code)"
fi

define b removable "$drives/b"

# --- the window as a user works it, and a terminal run ended from its console.
# S: is a FAT32 image on a loop device (Wine reads its label and file system
# from the boot sector) over a folder that is a 64 MiB tmpfs in Wine's mount
# namespace (this kernel may have no vfat): the panel's figures are statfs's.
# The chooser offers B:, K: and S:.
run_test test_win_console
if [ ${#in_namespace[@]} -gt 0 ]; then
  begin window-stick
  window_loop=""
  truncate -s 40M "$work/window.img"
  /usr/sbin/mkfs.fat -F 32 -n 'ORV STICK' "$work/window.img" >/dev/null
  attach "$work/window.img" window_loop && images+=("$work/window.img")
  window_stick=$drives/s
  mkdir -p "$window_stick"
  if [ -n "$window_loop" ] && define s removable "$window_stick" "$window_loop" &&
    "${in_namespace[@]}" mount -t tmpfs -o size=64m tmpfs "$window_stick" 2>>"$log"; then
    "${in_namespace[@]}" sh -c 'head -c 3145728 /dev/urandom >"$1/daten.bin" &&
      mkdir "$1/Filme" && printf "[Open]\r\nDir=\\\\Filme\r\n" >"$1/USB.ini"' sh "$window_stick"
    # Size, free and used in MB as the panel shows them (German decimals).
    figures=$("${in_namespace[@]}" stat -f -c '%S %b %a' "$window_stick" |
      awk '{ m = 1048576; printf "%.2f;%.2f;%.2f", $1 * $2 / m, $1 * $3 / m, $1 * ($2 - $3) / m }' |
      tr . ,)
    note "figures: $figures"
    # A Wine program looks names up itself, its server opens the files: both
    # must see the tmpfs.
    inside=("${in_namespace[@]}")
    ORVANTA_WINE_WINDOW_STICK_FIGURES=$figures run_test test_win_window windows \
      chooserListsTheRemovableLetters panelShowsTheFat32Stick updateFromTheWindowOntoTheDriveRoot
    # The window opens a stick's folder only when it is the one stick there.
    # This round draws for real: Wine's X11 driver, in a desktop of its own
    # (a program takes its desktop's driver) on an Xvfb of the run's own.
    define b none && define k none
    screen_file=""
    if start_display; then
      w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d x11 /f >/dev/null
      through=(explorer /desktop=Orvanta,1280x900)
      screen_file=$(winpath "$work/Xvfb_screen0")
    fi
    DISPLAY=$display ORVANTA_WINE_SCREEN_FILE=$screen_file ORVANTA_WINE_WINDOW_STICK_FIGURES=$figures \
      run_test test_win_window windows windowDrawsOnTheScreen opensTheStickFolder
    through=()
    w reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
    stop_display
    define b removable "$drives/b" && define k removable "$drives/k"
    inside=()
    # What Linux finds there, hidden files included.
    begin window-stick-afterwards
    stick_files=$("${in_namespace[@]}" ls -A "$window_stick" | LC_ALL=C sort | tr '\n' ' ')
    note "files: $stick_files"
    if [ "$stick_files" = "Filme USB.ini at4.sdx autorun.inf daten.bin fw4.bin orvantastick.ico " ]; then
      pass "the stick the window updated holds the update's files and nothing half-written"
    else
      fail "the stick the window updated"
    fi
    define s none
    "${in_namespace[@]}" umount -l "$window_stick" 2>>"$log"
  else
    fail "the window's FAT32 stick S:"
  fi
else
  echo "SKIP   test_win_window: needs root for a loop device and a mount namespace"
fi
# --- end of the window block

# The formatter on a loop-backed drive, its refusals first.
formatter=$build/bin/fat32format.exe
format() { # answer drive -> $output, $code
  output=$(printf '%s\n' "$1" | timeout 120 "$wine" "$formatter" -c64 "$2" 2>&1 | tr -d '\r')
  code=$?
  note "\$ fat32format -c64 $2 <<< $1" "(exit $code)" "$output"
}
if [ -n "$disk_loop" ]; then
  begin format-no
  before=$(head -c 1M "$work/disk.img" | md5sum)
  format n F:
  if [ "$code" -ne 0 ] && ! grep -q '^Done' <<<"$output" &&
    [ "$(head -c 1M "$work/disk.img" | md5sum)" = "$before" ]; then
    pass "fat32format: an answer other than y formats nothing"
  else
    fail "fat32format: formatted without a yes"
  fi
  begin format-yes
  format y F:
  if [ "$code" -eq 0 ] && grep -q '^Done' <<<"$output" && /usr/sbin/fsck.fat -n "$disk_loop" >>"$log" 2>&1 &&
    MTOOLS_SKIP_CHECK=1 minfo -i "$disk_loop" :: 2>/dev/null | grep -q 'cluster size: 64 sectors' &&
    MTOOLS_SKIP_CHECK=1 minfo -i "$disk_loop" :: 2>/dev/null | grep -q 'FAT32'; then
    pass "fat32format -c64 F: gives a clean FAT32 with 32 KiB clusters"
  else
    fail "fat32format -c64 F: (exit $code)"
  fi
else
  echo "SKIP   fat32format on a loop-backed drive: needs root for losetup"
fi
begin format-own-drive
format y Z:
if [ "$code" -ne 0 ] && ! grep -q '^Done' <<<"$output" && grep -q 'this program' <<<"$output"; then
  pass "fat32format refuses the drive it runs from"
else
  fail "fat32format formatted the drive it runs from"
fi
begin format-cdrom
format y M:
if [ "$code" -ne 0 ] && ! grep -q '^Done' <<<"$output"; then
  pass "fat32format refuses a CD-ROM drive"
else
  fail "fat32format took a CD-ROM drive"
fi

# An update run onto a removable letter from the build's program folder.
if [ -n "$server" ]; then
  begin update
  rm -rf "${drives:?}/k/"*
  run "$build/bin/orvanta-usb-tool.exe" --update --yes --stick 'K:\' --model 0 --settings 0 "${servers[@]}"
  if [ "$code" -eq 0 ] && stick_written "$drives/k"; then
    pass "update run onto K:"
  else
    ls -la "$drives/k" >>"$log"
    fail "update run onto K: (exit $code)"
  fi
else
  echo "SKIP   update runs: the native demo server is not built ($native/bin)"
fi

# --- https: the demo server speaking TLS with certificates made for this run.
# Wine's Schannel checks no server certificate (it leaves that to wininet and
# winhttp), so a refusal of an untrusted one is shown natively (test_https_cli);
# here the transport itself, and the TLS floor, which Schannel keeps.
# The check's reason is on standard error: both streams in $output.
run_with_reason() { # command... -> $output, $code
  output=$(timeout 300 "$wine" "$@" 2>&1 | tr -d '\r')
  code=$?
  note "\$ $*" "(exit $code)" "$output"
}
# Starts the demo server over TLS with the named certificate -> $https_base.
https_server() { # certificate
  local started=$work/https-$1.txt
  "$native/bin/orvanta-demo-server" --root "$here/demo" --port 0 --quiet \
    --tls-certificate "$work/certs/$1.pem" --tls-key "$work/certs/$1.key" >"$started" 2>&1 &
  https_servers+=($!)
  https_base=""
  for _ in $(seq 50); do
    https_base=$(sed -n 's|^Serving .* on \(https://127\.0\.0\.1:[0-9]*\)/$|\1|p' "$started")
    [ -n "$https_base" ] && return 0
    sleep 0.1
  done
  cat "$started" >>"$log"
  return 1
}
if [ -n "$server" ]; then
  begin https-update
  if bash "$here/tests/support/tls/make-test-certificates.sh" "$work/certs" >>"$log" 2>&1 &&
    https_server server; then
    rm -rf "${drives:?}/k/"*
    run "$build/bin/orvanta-usb-tool.exe" --update --yes --stick 'K:\' --model 0 --settings 0 \
      --server "$https_base/orvanta/download/" --update-page "$https_base/"
    if [ "$code" -eq 0 ] && stick_written "$drives/k" &&
      cmp -s "$drives/k/breeze_plus_v2.14.bin" "$here/demo/orvanta/download/breeze_plus_v2.14.bin.txt"; then
      pass "update run onto K: from an https:// server (Schannel)"
    else
      ls -la "$drives/k" >>"$log"
      fail "update run onto K: over https (exit $code)"
    fi
  else
    fail "the demo server over TLS did not start"
  fi

  begin https-self-signed
  if https_server self-signed; then
    run_with_reason "$build/bin/orvanta-usb-tool.exe" --catalogue --server "$https_base/orvanta/download/"
    if [ "$code" -eq 3 ] && grep -qF 'usb-version.txt: Die sichere Verbindung zum Server kam nicht zustande (' <<<"$output"; then
      pass "a self-signed certificate is refused: Verbindungs-Fehler with the TLS reason"
    elif [ "$code" -eq 0 ] && grep -qxF 'Status: Updates geladen.' <<<"$output"; then
      echo "SKIP   refusing a self-signed certificate: Wine's Schannel accepts every server certificate"
    else
      fail "against a self-signed certificate (exit $code)"
    fi
  else
    fail "the demo server over TLS did not start"
  fi

  # A server that speaks nothing newer than TLS 1.1: refused, as on Linux.
  begin https-tls11
  mkdir -p "$work/tls11/orvanta/download"
  printf 'HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n1.5' \
    >"$work/tls11/orvanta/download/usb-version.txt"
  tls11_port=""
  for _ in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 20000))
    (cd "$work/tls11" && exec openssl s_server -accept "127.0.0.1:$candidate" -HTTP -tls1_1 \
      -cipher 'DEFAULT:@SECLEVEL=0' -cert "$work/certs/server.pem" -key "$work/certs/server.key") \
      >"$work/tls11.txt" 2>&1 &
    https_servers+=($!)
    for _ in $(seq 20); do
      grep -q '^ACCEPT' "$work/tls11.txt" && break
      sleep 0.1
    done
    if grep -q '^ACCEPT' "$work/tls11.txt"; then
      tls11_port=$candidate
      break
    fi
  done
  if [ -n "$tls11_port" ]; then
    run_with_reason "$build/bin/orvanta-usb-tool.exe" --catalogue \
      --server "https://127.0.0.1:$tls11_port/orvanta/download/"
    if [ "$code" -eq 3 ] && grep -qF 'usb-version.txt: Die sichere Verbindung zum Server kam nicht zustande (' <<<"$output"; then
      pass "a server with nothing newer than TLS 1.1 is refused"
    else
      fail "a TLS 1.1 server (exit $code)"
    fi
  else
    cat "$work/tls11.txt" >>"$log"
    fail "openssl s_server -tls1_1 did not start"
  fi
  for pid in "${https_servers[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  https_servers=()
fi
# --- end of https

# Nothing of the run stays attached: Wine lets go of the devices first.
if [ ${#images[@]} -gt 0 ]; then
  begin loops-detached
  stop_wine
  detach_loops
  left=""
  for image in "${images[@]}"; do
    left+=$(losetup -j "$image")
  done
  if [ -z "$left" ]; then
    pass "the loop devices are detached"
  else
    note "$left"
    fail "loop devices still attached"
  fi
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
