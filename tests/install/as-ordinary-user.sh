#!/bin/sh
# Runs a test program as the user nobody. Exit 77 (skipped) where that user
# cannot reach it, as with a clone below /root.
[ "$(id -u)" = 0 ] || exec "$@"
setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$1" || exit 77
exec setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
