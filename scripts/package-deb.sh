#!/usr/bin/env bash
# Builds the Debian package from the build folder: installs the program with
# prefix /usr into a staging tree and packs it with dpkg-deb.
#   scripts/package-deb.sh [OUTPUT_DIR]     (default: the build folder)
# BUILD_DIR picks the build folder (default build/); it is built first when
# NO_BUILD is not 1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
out=${1:-$build}
if [ "${NO_BUILD:-0}" != 1 ]; then
  "$here/scripts/install-deps.sh"
  "$here/scripts/build.sh" orvanta-usb-tool fat32format orvanta-demo-server
fi

package=orvanta-usb-tool
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
revision=1
arch=$(dpkg --print-architecture)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
# The installed tree: prefix /usr, binaries stripped as Debian ships them.
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null
gzip -9n "$root/usr/share/man/man1/orvanta-usb-tool.1" "$root/usr/share/man/man1/orvanta-demo-server.1"
# As Debian's own packages are stripped: no compiler notes either.
for binary in "$root/usr/bin/"* "$root/usr/libexec/$package/"*; do
  objcopy --remove-section=.comment --remove-section=.note "$binary"
done
# What lintian cannot tell: the sample server's firmware and lists are data
# named .txt as the server protocol names them; the texts are German; these
# two are built with _FORTIFY_SOURCE but call no fortifiable function with a
# size known when compiling, so nothing is there to fortify.
install -d "$root/usr/share/lintian/overrides"
cat >"$root/usr/share/lintian/overrides/$package" <<OVERRIDES
$package: package-contains-documentation-outside-usr-share-doc [usr/share/$package/demo/*]
$package: spelling-error-in-binary Assistent Assistant *
$package: spelling-error-in-binary Programm Program *
$package: spelling-error-in-binary Programms Programs *
$package: hardening-no-fortify-functions [usr/bin/$package]
$package: hardening-no-fortify-functions [usr/libexec/$package/orvanta-online.so]
OVERRIDES
# The system-wide defaults belong in /etc, as a configuration file the
# administrator's changes survive upgrades in.
mv "$root/usr/etc" "$root/etc"

doc=$root/usr/share/doc/$package
install -d "$doc"
install -m 644 "$here/packaging/copyright" "$doc/copyright"
sed "s/@VERSION@/$version-$revision/" "$here/packaging/changelog.Debian" | gzip -9n >"$doc/changelog.Debian.gz"
# Directories 755, files 644, programs 755, whatever the umask was.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "$root/usr/bin/$package" "$root/usr/bin/orvanta-demo-server" \
  "$root/usr/libexec/$package/fat32format"

# Shared-library dependencies as dpkg-shlibdeps finds them.
mkdir -p "$stage/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O -e"root/usr/bin/$package" -e"root/usr/bin/orvanta-demo-server" \
  -e"root/usr/libexec/$package/fat32format" -e"root/usr/libexec/$package/orvanta-online.so" \
  -e"root/usr/libexec/$package/orvanta-window.so" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')

install -d "$root/DEBIAN"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<CONTROL
Package: $package
Version: $version-$revision
Architecture: $arch
Maintainer: Orvanta <support@orvanta.example>
Installed-Size: $size
Depends: $shlibs, dosfstools, xdg-utils, pkexec, qt6-translations-l10n
Recommends: udisks2
Section: utils
Priority: optional
Homepage: https://www.orvanta.example/usb-tool/
Description: prepare a USB stick for Orvanta satellite receivers
 Checks with the update server that it is current, shows the news, loads the
 catalogue of firmware and channel lists for the Orvanta receiver models,
 finds the USB stick among the removable drives and writes the chosen firmware
 and channel list onto it. A wizard formats a newly connected USB hard disk
 as FAT32; an ordinary user authenticates through polkit for that step only.
 The user interface is German. orvanta-demo-server serves a sample update
 server on 127.0.0.1 for trying the tool out.
CONTROL
(cd "$root" && find usr -type f -exec md5sum {} + | sort -k2) >"$root/DEBIAN/md5sums"
(cd "$root" && find etc -type f -printf '/%p\n' | sort) >"$root/DEBIAN/conffiles"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums" "$root/DEBIAN/conffiles"

mkdir -p "$out"
deb=$out/${package}_${version}-${revision}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
