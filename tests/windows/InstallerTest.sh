#!/usr/bin/env bash
# The Windows installer, silently, in a copy of the test's Wine prefix: the files land where
# Windows hosts and the Start menu look, the uninstaller is registered with the system, and
# the silent uninstall removes all of it again.
#   InstallerTest.sh SETUP.exe WINE_PREFIX VERSION
set -euo pipefail
setup="$1" base_prefix="$2" version="$3"
source "$(dirname "$0")/../support/ScriptSupport.sh"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
cp -a "$base_prefix" "$WINEPREFIX"
drive="$WINEPREFIX/drive_c"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VELOR'

installed=(
    "Program Files/Common Files/VST3/VELOR.vst3/Contents/x86_64-win/VELOR.vst3"
    "Program Files/Common Files/VST3/VELOR.vst3/Contents/Resources/velor-user-manual.pdf"
    "Program Files/VELOR/VELOR.exe"
    "Program Files/VELOR/velor-user-manual.pdf"
    "Program Files/VELOR/Licences/Poppins-OFL.txt"
    "Program Files/VELOR/Uninstall VELOR.exe"
    "ProgramData/Microsoft/Windows/Start Menu/Programs/VELOR/VELOR.lnk"
)

DISPLAY= wine "$setup" /S >"$work/install.log" 2>&1 || fail "the silent install failed"
wineserver -w
for f in "${installed[@]}"; do
    [ -f "$drive/$f" ] || fail "not installed: $f"
done
cmp -s "$drive/Program Files/Common Files/VST3/VELOR.vst3/Contents/x86_64-win/VELOR.vst3" \
    "$(dirname "$setup")/VELOR_artefacts/Release/VST3/VELOR.vst3/Contents/x86_64-win/VELOR.vst3" \
    || fail "the installed module is not the built one"
wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "REG_SZ *$version$" \
    || fail "the uninstaller is not registered with version $version"
uninstall="$(wine reg query "$key" /v QuietUninstallString 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')"
# "PROGRAM" /S: the program between the quotes, then its argument.
program="$(printf '%s' "$uninstall" | sed -n 's/^"\([^"]*\)" \/S$/\1/p')"
[ -n "$program" ] || fail "no quiet uninstall command of the form \"PROGRAM\" /S is registered: $uninstall"

# The registered command; the uninstaller hands over to a copy of itself in the temporary
# folder, so wait for every Windows process to end.
DISPLAY= wine "$program" /S >"$work/uninstall.log" 2>&1 || fail "the silent uninstall failed"
wineserver -w
for f in "${installed[@]}"; do
    [ ! -e "$drive/$f" ] || fail "left behind: $f"
done
for d in "Program Files/VELOR" "Program Files/Common Files/VST3/VELOR.vst3" "ProgramData/Microsoft/Windows/Start Menu/Programs/VELOR"; do
    [ ! -e "$drive/$d" ] || fail "left behind: $d"
done
if wine reg query "$key" >/dev/null 2>&1; then
    fail "the uninstall entry is still registered"
fi
echo "the installer installs and uninstalls silently"
