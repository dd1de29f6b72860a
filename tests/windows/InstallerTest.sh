#!/usr/bin/env bash
# The Windows installer, silently, in a copy of the test's Wine prefix: the files land where
# Windows hosts and the Start menu look, the uninstaller is registered with the system, the
# program folder goes on the PATH so that velor-render, typed in a terminal, corrects a folder of
# takes, and the silent uninstall removes all of it again, PATH entry included. A PATH that holds
# the folder already is left as the user made it.
#   InstallerTest.sh SETUP.exe WINE_PREFIX VERSION
set -euo pipefail
setup="$1" base_prefix="$2" version="$3"
source "$(dirname "$0")/../support/ScriptSupport.sh"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=d;mshtml=d"
cp -a "$base_prefix" "$WINEPREFIX"
drive="$WINEPREFIX/drive_c"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VELOR'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
folder='C:\Program Files\VELOR'

# The machine's PATH as the registry holds it (programs started later read it there).
machine_path() { wine reg query "$environment" /v Path 2>/dev/null | tr -d '\r' | sed -n 's/^ *Path *REG_[A-Z_]*SZ *//p'; }

installed=(
    "Program Files/Common Files/VST3/VELOR.vst3/Contents/x86_64-win/VELOR.vst3"
    "Program Files/Common Files/VST3/VELOR.vst3/Contents/Resources/velor-user-manual.pdf"
    "Program Files/VELOR/VELOR.exe"
    "Program Files/VELOR/velor-render.exe"
    "Program Files/VELOR/velor-user-manual.pdf"
    "Program Files/VELOR/Licences/Poppins-OFL.txt"
    "Program Files/VELOR/Uninstall VELOR.exe"
    "ProgramData/Microsoft/Windows/Start Menu/Programs/VELOR/VELOR.lnk"
)

path_before="$(machine_path)"
[ -n "$path_before" ] || fail "the Wine prefix has no PATH in the registry"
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

cmp -s "$drive/Program Files/VELOR/velor-render.exe" "$(dirname "$setup")/velor-render.exe" \
    || fail "the installed renderer is not the built one"
[ "$(machine_path)" = "$path_before;$folder" ] || fail "the program folder is not added to the PATH: $(machine_path)"

# velor-render as a user types it in a new terminal, found through the PATH: its own demo phrase as
# two takes, corrected as a folder into the very file the demo's own correction is.
takes="$work/takes"
mkdir -p "$takes/fixed"
(cd "$takes" && DISPLAY= wine cmd /c velor-render --quiet) >"$work/demo.log" 2>&1 || fail "velor-render on the PATH made no demo"
mv "$takes/velor-demo.wav" "$takes/take1.wav"
cp "$takes/take1.wav" "$takes/take2.wav"
(cd "$takes" && DISPLAY= wine cmd /c velor-render --jobs 2 take1.wav take2.wav --out fixed) >"$work/render.log" 2>&1 \
    || fail "velor-render on the PATH could not correct a folder of takes"
tr -d '\r' < "$work/render.log" | grep -q "^VELOR: 2 of 2 files corrected into 'fixed'" || fail "no summary of the folder's takes"
for take in take1 take2; do
    cmp -s "$takes/fixed/$take-velor.wav" "$takes/velor-demo-velor.wav" || fail "$take is not corrected as the demo is"
done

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
[ "$(machine_path)" = "$path_before" ] || fail "the PATH is not as it was before the install: $(machine_path)"

# The folder on the PATH already, put there by the user (letter case and final backslash theirs):
# the install adds it no second time and the uninstall leaves it there.
users_path="$path_before"';c:\program files\velor\'
wine reg add "$environment" /v Path /t REG_EXPAND_SZ /d "$users_path" /f >/dev/null 2>&1
wineserver -w
DISPLAY= wine "$setup" /S >"$work/install-again.log" 2>&1 || fail "the second silent install failed"
wineserver -w
[ "$(machine_path)" = "$users_path" ] || fail "the install changed a PATH that held its folder: $(machine_path)"
DISPLAY= wine "$program" /S >"$work/uninstall-again.log" 2>&1 || fail "the second silent uninstall failed"
wineserver -w
[ "$(machine_path)" = "$users_path" ] || fail "the uninstall took the user's own PATH entry: $(machine_path)"
echo "the installer installs and uninstalls silently, the renderer on the PATH"
