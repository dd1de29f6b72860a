#!/bin/sh
# Removes exactly what install.sh put there: for you (the default), or with --system the
# installation in /usr/local (run it as root).
here="$(cd "$(dirname "$0")" && pwd)"
case "$#:${1:-}" in
    0: | 1:--system) ;;
    *)
        echo "usage: $0 [--system]" >&2
        exit 2
        ;;
esac
exec "$here/velor-install" uninstall "$@"
