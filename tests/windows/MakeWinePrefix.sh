#!/usr/bin/env bash
# Makes a fresh Wine prefix for the Windows tests: PREFIX is removed and created anew.
set -euo pipefail
prefix="$1"
rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
# Without a display Wine asks none; the programs under test that need one get their own.
DISPLAY= wineboot -i >/dev/null 2>&1
wineserver -w
test -f "$prefix/system.reg"
