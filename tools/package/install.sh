#!/bin/sh
# Installs VELOR from this folder: for you (the default), or with --system for every user of
# the machine, in /usr/local (run it as root). Nothing else is needed.
here="$(cd "$(dirname "$0")" && pwd)"
case "$#:${1:-}" in
    0: | 1:--system) ;;
    *)
        echo "usage: $0 [--system]" >&2
        exit 2
        ;;
esac
exec "$here/velor-install" install "$@" "$here" "$here/icons"
