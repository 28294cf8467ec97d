#!/bin/sh
# Runs a test program as the user nobody. As root the program and the
# program folder it reads (ORVANTA_PROGRAM_DIR) are copied into a folder
# nobody owns, so the test runs also where nobody cannot reach the build
# (a clone below /root). Exit 77 (skipped) with the reason otherwise.
[ "$(id -u)" = 0 ] || exec "$@"
command -v setpriv >/dev/null || { echo "SKIP: setpriv (util-linux) is not installed"; exit 77; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
program=$1
shift
cp "$program" "$work/" && cp -R "${ORVANTA_PROGRAM_DIR:?}" "$work/bin" || exit 1
chown -R 65534:65534 "$work" || { echo "SKIP: cannot hand a folder to the user nobody"; exit 77; }
chmod 700 "$work"
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$work" TMPDIR="$work" XDG_CONFIG_HOME="$work/.config" \
    ORVANTA_PROGRAM_DIR="$work/bin" "$@"
}
as_nobody test -x "$work/$(basename "$program")" ||
  { echo "SKIP: the user nobody cannot run programs in $work"; exit 77; }
as_nobody "$work/$(basename "$program")" "$@"
