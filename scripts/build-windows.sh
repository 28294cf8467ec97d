#!/usr/bin/env bash
# Cross-builds the Windows program with mingw-w64 into build-windows/ (or
# $BUILD_WINDOWS_DIR) and packs orvanta-usb-tool-windows.zip: the program,
# fat32format.exe, the Qt and mingw DLLs and the delivered files, runnable
# after unpacking. With target names as arguments, builds only those and
# packs nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_WINDOWS_DIR:-$here/build-windows}
jobs=${ORVANTA_JOBS:-$(nproc)}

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
gcc_runtime=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
runtime_dlls=(
  "$gcc_runtime/libstdc++-6.dll" "$gcc_runtime/libgcc_s_seh-1.dll"
  /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll
)
qt_dlls=(Qt6Core Qt6Gui Qt6Widgets Qt6Network)

bundle=$build/bundle/orvanta-usb-tool
rm -rf "$build/bundle"
mkdir -p "$bundle/platforms" "$bundle/styles"
cp -r "$build/bin/." "$bundle/"
for dll in "${qt_dlls[@]}"; do
  cp "$qt/bin/$dll.dll" "$bundle/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$bundle/platforms/"
if [ -f "$qt/plugins/styles/qwindowsvistastyle.dll" ]; then
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$bundle/styles/"
fi
cp "${runtime_dlls[@]}" "$curl/bin/libcurl.dll" "$bundle/"
# Qt's German texts (buttons, context menus), found beside the program.
mkdir -p "$bundle/translations"
for qm in "$qt/translations/qtbase_de.qm" /usr/share/qt6/translations/qtbase_de.qm; do
  if [ -f "$qm" ]; then
    cp "$qm" "$bundle/translations/"
    break
  fi
done
rm -f "$build/orvanta-usb-tool-windows.zip"
(cd "$build/bundle" && zip -qr "$build/orvanta-usb-tool-windows.zip" orvanta-usb-tool)
echo "$build/orvanta-usb-tool-windows.zip"
