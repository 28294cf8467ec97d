#!/usr/bin/env bash
# Checks the installed program, reusing the build folder (nothing is rebuilt):
# `cmake --install` into a temporary prefix and the .deb unpacked with
# `dpkg-deb -x` into a temporary root. From each tree the installed program
# runs its terminal modes against the demo server on 127.0.0.1, and the
# desktop entry, the metainfo and the package are validated.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    passed=$((passed + 1))
    echo "PASS: $what"
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
    sed 's/^/    /' "$work/out" | tail -20
  fi
}

"$build/bin/orvanta-demo-server" --root "$here/demo" --port 0 >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  grep -q '^Serving' "$work/server.log" && break
  sleep 0.05
done
base=$(sed -n 's|^Serving .* on \(http://127.0.0.1:[0-9]*\)/$|\1|p' "$work/server.log")
[ -n "$base" ] || { echo "demo server did not start"; cat "$work/server.log"; exit 1; }

# The installed program must find its own files, not the build's.
unset ORVANTA_PROGRAM_DIR ORVANTA_SERVER ORVANTA_SYSROOT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME"
servers=(--server "$base/orvanta/download/" --update-page "$base/"
         --distributor-page "$base/index_link.php?ref=usbtool")

catalogue_runs() {
  local program=$1
  "$program" --catalogue "${servers[@]}" | grep -q '^Version: 1.5 (aktuell)'
}

update_onto_folder() {
  local program=$1 share=$2 stick
  stick=$(mktemp -d "$work/stick.XXXX")
  "$program" --update --model "Orvanta Aurora HD" --settings Deutschland --stick "$stick" \
    --yes "${servers[@]}"
  cmp "$share/autorun.inf" "$stick/autorun.inf"
  cmp "$share/orvantastick.ico" "$stick/orvantastick.ico"
}

# The window's module is found beside the helper: the window keeps running
# until it is stopped.
window_starts() {
  local program=$1 tree=$2 status=0
  QT_QPA_PLATFORM=offscreen LD_DEBUG=files timeout 5 "$program" "${servers[@]}" \
    2>"$work/window.err" || status=$?
  [ "$status" -eq 124 ] || { echo "window ended with $status"; tail -5 "$work/window.err"; return 1; }
  grep -q "file=$tree/libexec/orvanta-usb-tool/orvanta-window.so " "$work/window.err"
}

helper_and_policy_agree() {
  local tree=$1 prefix=$2 policy
  policy=$tree/share/polkit-1/actions/org.orvanta.usbtool.policy
  test -x "$tree/libexec/orvanta-usb-tool/fat32format"
  grep -q ">$prefix/libexec/orvanta-usb-tool/fat32format<" "$policy"
  # A format is rare and destructive: asked for every time, never kept.
  grep -q '<allow_active>auth_admin</allow_active>' "$policy"
  ! grep -q 'auth_admin_keep\|>yes<' "$policy"
}

# Every option the program knows is described in its man page.
man_page_covers_options() {
  local program=$1 page=$2 text option
  text=$(zcat -f "$page")
  for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -qF -- "\\-\\-${option#--}" <<<"$text" || { echo "not in the man page: $option"; return 1; }
  done
}

# The system-wide defaults hold the built-in addresses, commented; once
# uncommented (or with the user's [Server]) the program uses them without
# any option, and the user's file wins over the system's.
server_from_settings() {
  local program=$1 etc=$2 system
  grep -qx ';UpdateServerBase=http://.*/' "$etc/xdg/orvanta-usb-tool/Settings.ini"
  system=$work/xdg-system
  mkdir -p "$system/orvanta-usb-tool"
  sed "s|^;UpdateServerBase=.*|UpdateServerBase=$base/orvanta/download/|" \
    "$etc/xdg/orvanta-usb-tool/Settings.ini" >"$system/orvanta-usb-tool/Settings.ini"
  XDG_CONFIG_DIRS=$system "$program" --catalogue | grep -q '^Version: 1.5 (aktuell)'
  mkdir -p "$XDG_CONFIG_HOME/orvanta-usb-tool"
  printf '[Server]\r\nUpdateServerBase=http://127.0.0.1:9/nothing/\r\n' \
    >"$XDG_CONFIG_HOME/orvanta-usb-tool/Settings.ini"
  local status=0
  XDG_CONFIG_DIRS=$system "$program" --catalogue 2>"$work/settings.err" || status=$?
  rm -f "$XDG_CONFIG_HOME/orvanta-usb-tool/Settings.ini"
  [ "$status" -eq 3 ] || { echo "exit $status with an unreachable user server"; return 1; }
  # The detail names the address tried.
  grep -q 'http://127.0.0.1:9/nothing/usb-version.txt' "$work/settings.err"
}

# The installed sample server serves the installed demo tree.
demo_server_installed() {
  local tree=$1 log=$work/demo-installed.log pid port
  "$tree/bin/orvanta-demo-server" --root "$tree/share/orvanta-usb-tool/demo" --port 0 --quiet \
    >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 400); do
    grep -q '^Serving' "$log" && break
    sleep 0.05
  done
  port=$(sed -n 's|^Serving .* on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$log")
  local status=0
  "$tree/bin/orvanta-usb-tool" --catalogue --server "http://127.0.0.1:$port/orvanta/download/" \
    | grep -q '^Version: 1.5 (aktuell)' || status=1
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  return "$status"
}

tree_works() {
  local label=$1 tree=$2 prefix=$3 etc=${4:-$2/etc}
  check "$label: server addresses from the Settings.ini files" \
    server_from_settings "$tree/bin/orvanta-usb-tool" "$etc"
  check "$label: orvanta-demo-server serves the installed demo" demo_server_installed "$tree"
  check "$label: --catalogue" catalogue_runs "$tree/bin/orvanta-usb-tool"
  check "$label: --update onto a folder takes autorun.inf and the icon from share/" \
    update_onto_folder "$tree/bin/orvanta-usb-tool" "$tree/share/orvanta-usb-tool"
  check "$label: the window starts from its module in libexec" \
    window_starts "$tree/bin/orvanta-usb-tool" "$tree"
  check "$label: helper in libexec, named by the polkit policy" \
    helper_and_policy_agree "$tree" "$prefix"
  check "$label: man page describes every option" man_page_covers_options \
    "$tree/bin/orvanta-usb-tool" "$(ls "$tree/share/man/man1/orvanta-usb-tool.1"*)"
  check "$label: desktop-file-validate" \
    desktop-file-validate "$tree/share/applications/org.orvanta.usbtool.desktop"
  check "$label: appstreamcli validate" \
    appstreamcli validate --no-net "$tree/share/metainfo/org.orvanta.usbtool.metainfo.xml"
  for size in 16x16 32x32 48x48 64x64 128x128 256x256 scalable; do
    check "$label: icon $size" test -s "$tree/share/icons/hicolor/$size/apps/orvanta-usb-tool."*
  done
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
tree_works "cmake --install" "$prefix" "$prefix"

deb=$(NO_BUILD=1 BUILD_DIR=$build "$here/scripts/package-deb.sh" "$work")
dpkg-deb -x "$deb" "$work/unpacked"
tree_works ".deb" "$work/unpacked/usr" /usr "$work/unpacked/etc"

depends_named() {
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for needed in libqt6widgets6 libqt6network6 dosfstools xdg-utils pkexec qt6-translations-l10n; do
    grep -q "$needed" <<<"$depends"
  done
  dpkg-deb -f "$deb" Recommends | grep -q udisks2
}
check ".deb: dependencies" depends_named
no_lintian_errors() {
  # lintian exits non-zero on errors only with this failure level.
  lintian --fail-on error --no-tag-display-limit "$deb"
}
check ".deb: lintian reports no errors" no_lintian_errors
# Nothing else either, informational tags included (the hardening flags,
# stripped sections), but for a first upload that closes no bug report.
lintian_clean() {
  local tags
  tags=$(lintian -I --tag-display-limit 0 "$deb" 2>/dev/null |
    grep -E '^[EWIPX]: ' | grep -v ': initial-upload-closes-no-bugs' || true)
  [ -z "$tags" ] || { echo "$tags"; return 1; }
}
check ".deb: lintian clean apart from initial-upload-closes-no-bugs" lintian_clean

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
