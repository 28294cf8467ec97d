#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 into build-windows/ (or
# $BUILD_WINDOWS_DIR) and makes from one stripped program folder
#   orvanta-usb-tool-windows.zip   the portable program, runnable unpacked
#   orvanta-usb-tool-setup.exe     the installer (NSIS)
# The folder holds the two programs, the delivered files, the Qt and mingw
# DLLs, only the Qt plugins the program uses, Qt's German texts, LIESMICH.txt
# and LICENSES/. With target names as arguments, builds only those and packs
# nothing. Prints the zip's and the installer's paths on the last two lines.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_WINDOWS_DIR:-$here/build-windows}
jobs=${ORVANTA_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32

qt=$("$here/scripts/build-qt-mingw.sh" | tail -n 1)
curl=$("$here/scripts/build-curl-mingw.sh" | tail -n 1)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake -S "$here" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DORVANTA_QT_MINGW_PREFIX="$qt" -DCMAKE_PREFIX_PATH="$qt;$curl" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake" >/dev/null
if [ $# -gt 0 ]; then
  cmake --build "$build" -j"$jobs" --target "$@"
  exit 0
fi
cmake --build "$build" -j"$jobs" --target orvanta-usb-tool fat32format orv_share

# The DLLs a mingw program needs beside it.
gcc_runtime=$(dirname "$($triple-g++-posix -print-libgcc-file-name)")
runtime_dlls=(
  "$gcc_runtime/libstdc++-6.dll" "$gcc_runtime/libgcc_s_seh-1.dll"
  /usr/$triple/lib/libwinpthread-1.dll
)
qt_dlls=(Qt6Core Qt6Gui Qt6Widgets Qt6Network)
# The plugins the program loads: the window system and the native style
# (https:// goes through libcurl with Schannel, not through Qt).
qt_plugins=(platforms/qwindows styles/qwindowsvistastyle)

bundle=$build/bundle/orvanta-usb-tool
rm -rf "$build/bundle"
mkdir -p "$bundle"
# Named one by one: the build's bin/ may hold what tests left there.
cp "$build/bin/orvanta-usb-tool.exe" "$build/bin/fat32format.exe" "$bundle/"
(cd "$here/share" && find . -type f) | while read -r file; do
  mkdir -p "$bundle/$(dirname "$file")"
  cp "$build/bin/$file" "$bundle/$file"
done
for dll in "${qt_dlls[@]}"; do
  cp "$qt/bin/$dll.dll" "$bundle/"
done
for plugin in "${qt_plugins[@]}"; do
  mkdir -p "$bundle/$(dirname "$plugin")"
  cp "$qt/plugins/$plugin.dll" "$bundle/$plugin.dll"
done
cp "${runtime_dlls[@]}" "$curl/bin/libcurl.dll" "$bundle/"
# Qt's German texts (buttons, context menus), found beside the program.
mkdir -p "$bundle/translations"
for qm in "$qt/translations/qtbase_de.qm" /usr/share/qt6/translations/qtbase_de.qm; do
  if [ -f "$qm" ]; then
    cp "$qm" "$bundle/translations/"
    break
  fi
done
[ -f "$bundle/translations/qtbase_de.qm" ] || {
  echo "qtbase_de.qm not found (qt6-translations-l10n)" >&2
  exit 1
}
# Debug sections are a third of the size and of no use to a user.
find "$bundle" -name '*.exe' -o -name '*.dll' | while read -r binary; do
  $triple-strip --strip-unneeded "$binary"
done

# Texts for Windows' editor: CRLF, UTF-8 with a byte-order mark.
windows_text() { # source target
  { printf '\xef\xbb\xbf'; sed 's/\r*$/\r/' "$1"; } >"$2"
}
packaging=$here/packaging/windows
windows_text "$packaging/LIESMICH.txt" "$bundle/LIESMICH.txt"
licenses=$bundle/LICENSES
mkdir -p "$licenses"
qt_debian_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
sed -e "s/@QT_VERSION@/${qt_debian_version%%+*}/" -e "s/@QT_DEBIAN_VERSION@/$qt_debian_version/" \
  "$packaging/LICENSES/LIESMICH-Qt.txt" >"$build/LIESMICH-Qt.txt"
windows_text "$build/LIESMICH-Qt.txt" "$licenses/LIESMICH-Qt.txt"
windows_text "$packaging/LICENSES/LIESMICH-mingw.txt" "$licenses/LIESMICH-mingw.txt"
windows_text /usr/share/common-licenses/LGPL-3 "$licenses/LGPL-3.0.txt"
windows_text /usr/share/common-licenses/GPL-3 "$licenses/GPL-3.0.txt"
windows_text /usr/share/doc/libqt6core6/copyright "$licenses/Qt-copyright.txt"
windows_text /usr/share/doc/gcc-mingw-w64-base/copyright "$licenses/GCC-copyright.txt"
windows_text /usr/share/doc/mingw-w64-common/copyright "$licenses/mingw-w64-copyright.txt"
windows_text /usr/share/doc/libcurl4-openssl-dev/copyright "$licenses/curl-copyright.txt"

zip=$build/orvanta-usb-tool-windows.zip
rm -f "$zip"
(cd "$build/bundle" && zip -qr -X "$zip" orvanta-usb-tool)

# The installer's file lists, from one listing: every file it installs is
# one the uninstaller removes, folders deepest first.
lists=$build/installer
rm -rf "$lists"
mkdir -p "$lists"
nsis_path() { printf '%s' "${1//\//\\}"; }
(cd "$bundle" && find . -mindepth 1 -type d | sed 's|^\./||' | sort) >"$lists/folders"
(cd "$bundle" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$lists/files"
{
  current=""
  echo 'SetOutPath "$INSTDIR"'
  while read -r file; do
    folder=$(dirname "$file")
    [ "$folder" = . ] && folder=""
    if [ "$folder" != "$current" ]; then
      echo "SetOutPath \"\$INSTDIR${folder:+\\$(nsis_path "$folder")}\""
      current=$folder
    fi
    echo "File \"$bundle/$file\""
  done < <(awk -F/ '{ print NF "\t" $0 }' "$lists/files" | sort -n -k1,1 -s | cut -f2-)
} >"$lists/install-files.nsh"
{
  while read -r file; do
    echo "Delete \"\$INSTDIR\\$(nsis_path "$file")\""
  done <"$lists/files"
  sort -r "$lists/folders" | while read -r folder; do
    echo "RMDir \"\$INSTDIR\\$(nsis_path "$folder")\""
  done
} >"$lists/uninstall-files.nsh"

setup=$build/orvanta-usb-tool-setup.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 -DBUNDLE="$bundle" -DFILES="$lists" \
  -DICON="$build/resources/orvanta-usb-tool.ico" -DOUTFILE="$setup" \
  "$packaging/installer.nsi" >"$lists/makensis.log" || {
  cat "$lists/makensis.log" >&2
  exit 1
}
echo "$zip"
echo "$setup"
