#!/usr/bin/env bash
# ./velor install and ./velor uninstall as a user runs them, into a temporary HOME, and the
# system-wide layout staged under DESTDIR: the files land where Linux hosts and desktops look,
# and are removed again, leaving everything else as it was.
# Usage: InstallTest.sh <tools/velor-install> <built artefacts folder> <icon folder>
set -euo pipefail

installer="$1"
artefacts="$2"
icons="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failures=0
check() {
    local what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what" >&2
        failures=$((failures + 1))
    fi
}
said() { grep -qF "velor: $2" "$1"; }

# --- For the user, as the README says.
export HOME="$work/home with space"
unset XDG_DATA_HOME
mkdir -p "$HOME/.vst3/Other.vst3" "$HOME/.local/bin" "$HOME/.local/share/applications"
echo "someone else's" > "$HOME/.vst3/Other.vst3/keep"
echo "someone else's" > "$HOME/.local/bin/other-tool"

"$installer" install "$artefacts" "$icons" > "$work/install.out" 2>&1
cat "$work/install.out"
check "VST3 bundle in ~/.vst3" test -f "$HOME/.vst3/VELOR.vst3/Contents/x86_64-linux/VELOR.so"
check "LV2 bundle in ~/.lv2" test -f "$HOME/.lv2/VELOR.lv2/manifest.ttl"
check "LV2 binary named by its manifest" test -f "$HOME/.lv2/VELOR.lv2/$(sed -n 's/.*lv2:binary <\(.*\)>.*/\1/p' "$HOME/.lv2/VELOR.lv2/manifest.ttl" | head -1)"
check "manual inside both bundles" test -f "$HOME/.vst3/VELOR.vst3/Contents/Resources/velor-user-manual.pdf" -a -f "$HOME/.lv2/VELOR.lv2/velor-user-manual.pdf"
check "the app runs from ~/.local/bin" test -x "$HOME/.local/bin/velor"
check "the app finds its manual beside its real path" test -f "$(dirname "$(readlink -f "$HOME/.local/bin/velor")")/velor-user-manual.pdf"
check "the command is the built app" cmp -s "$HOME/.local/bin/velor" "$artefacts/Standalone/VELOR"
entry="$HOME/.local/share/applications/velor.desktop"
check "desktop entry in ~/.local/share/applications" test -f "$entry"
check "desktop entry is valid" desktop-file-validate "$entry"
check "desktop entry starts the installed app" grep -qxF "Exec=\"$HOME/.local/bin/velor\"" "$entry"
check "desktop entry names the icon" grep -qx "Icon=velor" "$entry"
for size in 48x48 256x256; do
    check "icon $size in the icon theme" cmp -s "$HOME/.local/share/icons/hicolor/$size/apps/velor.png" "$icons/$size/velor.png"
done
check "install says where each part went" said "$work/install.out" "installed $HOME/.vst3/VELOR.vst3"
check "... the LV2 bundle" said "$work/install.out" "installed $HOME/.lv2/VELOR.lv2"
check "... the desktop entry" said "$work/install.out" "installed $entry"

# Installing again replaces what is there.
"$installer" install "$artefacts" "$icons" > /dev/null 2>&1
check "a second install succeeds" test -x "$HOME/.local/bin/velor"

"$installer" uninstall > "$work/uninstall.out" 2>&1
cat "$work/uninstall.out"
check "uninstall removes the VST3 bundle" test ! -e "$HOME/.vst3/VELOR.vst3"
check "... the LV2 bundle" test ! -e "$HOME/.lv2/VELOR.lv2"
check "... the app and its command" test ! -e "$HOME/.local/lib/velor" -a ! -L "$HOME/.local/bin/velor"
check "... the desktop entry" test ! -e "$entry"
check "... the icons" sh -c '! ls "$1"/.local/share/icons/hicolor/*/apps/velor.png 2>/dev/null' sh "$HOME"
check "uninstall says what it removed" said "$work/uninstall.out" "removed $HOME/.vst3/VELOR.vst3"
check "everything else stays" test -f "$HOME/.vst3/Other.vst3/keep" -a -f "$HOME/.local/bin/other-tool"
check "the folders install made go too" test ! -e "$HOME/.lv2" -a ! -e "$HOME/.local/lib" -a ! -e "$HOME/.local/share/icons"
check "... and uninstall says so" said "$work/uninstall.out" "removed the folder $HOME/.lv2"
check "folders that were there stay, empty or not" test -d "$HOME/.vst3" -a -d "$HOME/.local/bin" -a -d "$HOME/.local/share/applications"
# A folder install made keeps what someone else put into it since, and then stays itself.
"$installer" install "$artefacts" "$icons" > /dev/null 2>&1
mkdir "$HOME/.lv2/Other.lv2"
"$installer" install "$artefacts" "$icons" > /dev/null 2>&1
"$installer" uninstall > /dev/null 2>&1
check "a folder install made stays while it holds something else" test -d "$HOME/.lv2/Other.lv2"
check "... and the others made by the first of two installs still go" test ! -e "$HOME/.local/lib" -a ! -e "$HOME/.local/share/icons"
rm -r "$HOME/.lv2"
"$installer" uninstall > "$work/again.out" 2>&1
check "a second uninstall has nothing to do" said "$work/again.out" "nothing to remove"

# A 'velor' command that is not ours is left alone.
echo "someone else's" > "$HOME/.local/bin/velor"
check "install refuses to replace someone else's velor command" sh -c '! "$1" install "$2" "$3" > /dev/null 2>&1' sh "$installer" "$artefacts" "$icons"
check "... and leaves it as it was" grep -q "someone else's" "$HOME/.local/bin/velor"
"$installer" uninstall > /dev/null 2>&1
check "uninstall leaves it too" test -f "$HOME/.local/bin/velor"
rm "$HOME/.local/bin/velor"

# A relative XDG_DATA_HOME is ignored; an absolute one is used.
XDG_DATA_HOME="relative/share" "$installer" install "$artefacts" "$icons" > /dev/null 2>&1
check "a relative XDG_DATA_HOME is ignored" test -f "$HOME/.local/share/applications/velor.desktop"
"$installer" uninstall > /dev/null 2>&1
XDG_DATA_HOME="$work/data" "$installer" install "$artefacts" "$icons" > /dev/null 2>&1
check "an absolute XDG_DATA_HOME is used" test -f "$work/data/applications/velor.desktop"
XDG_DATA_HOME="$work/data" "$installer" uninstall > /dev/null 2>&1
check "... and uninstalled from" test ! -e "$work/data/applications/velor.desktop"

# --- System-wide, staged under DESTDIR instead of the real /usr/local.
stage="$work/stage"
DESTDIR="$stage" "$installer" install --system "$artefacts" "$icons" > "$work/system.out" 2>&1
check "system VST3 bundle in /usr/local/lib/vst3" test -f "$stage/usr/local/lib/vst3/VELOR.vst3/Contents/x86_64-linux/VELOR.so"
check "system LV2 bundle in /usr/local/lib/lv2" test -f "$stage/usr/local/lib/lv2/VELOR.lv2/manifest.ttl"
check "system command in /usr/local/bin" test -x "$stage/usr/local/bin/velor"
check "system desktop entry starts /usr/local/bin/velor" grep -qx "Exec=/usr/local/bin/velor" "$stage/usr/local/share/applications/velor.desktop"
check "system icon in /usr/local/share/icons" test -f "$stage/usr/local/share/icons/hicolor/256x256/apps/velor.png"
DESTDIR="$stage" "$installer" uninstall --system > /dev/null 2>&1
check "system uninstall leaves no file behind" test -z "$(find "$stage" -type f -o -type l)"

# --- Under umask 077 (common for root) everything installed is still readable by every user and
# what runs can be run by them, for the user as for the system; folders that were there keep
# their mode.
# Installed folders and files whose mode is not 0755 (folders, and files their owner may run) or 0644.
not_open() { find "$@" \( -type d ! -perm 755 \) -o \( -type f -perm -u=x ! -perm 755 \) -o \( -type f ! -perm -u=x ! -perm 644 \); }
export HOME="$work/private home"
install -d -m 700 "$HOME"
(umask 077 && "$installer" install "$artefacts" "$icons") > /dev/null 2>&1
check "under umask 077 the user's install is open to all" \
    test -z "$(not_open "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local")" -a -n "$(find "$HOME/.local" -type f)"
check "... and the home folder stays private" test "$(stat -c %a "$HOME")" = 700

strict="$work/strict"
chmod 711 "$work"
install -d -m 755 "$strict" "$strict/usr" "$strict/usr/local"
install -d -m 775 "$strict/usr/local/lib"
(umask 077 && DESTDIR="$strict" "$installer" install --system "$artefacts" "$icons") > /dev/null 2>&1
check "under umask 077 the system install is open to all" \
    test -z "$(not_open "$strict/usr/local/bin" "$strict/usr/local/lib/"* "$strict/usr/local/share")"
check "... with the app 0755" test "$(stat -c %a "$strict/usr/local/lib/velor/VELOR")" = 755
check "... and the folder that was there keeps its mode" test "$(stat -c %a "$strict/usr/local/lib")" = 775
# Files an earlier install left private are opened when written over.
chmod 600 "$strict/usr/local/share/applications/velor.desktop" "$strict/usr/local/share/icons/hicolor/48x48/apps/velor.png"
(umask 077 && DESTDIR="$strict" "$installer" install --system "$artefacts" "$icons") > /dev/null 2>&1
check "a second install opens what the first left private" test -z "$(not_open "$strict/usr/local/share")"
if [ "$(id -u)" -eq 0 ]; then
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    check "another user reads every installed file and folder" \
        sh -c '[ -z "$("$@" find "$0" \( -type d \( ! -readable -o ! -executable \) -o -type f ! -readable \) -print)" ]' \
        "$strict/usr/local" "${as_nobody[@]}"
    check "... and starts the app" \
        sh -c '"$@" env -u DISPLAY HOME=/nonexistent "$0" --version | grep -q "^VELOR "' "$strict/usr/local/bin/velor" "${as_nobody[@]}"
fi

[ "$failures" -eq 0 ] || {
    echo "$failures checks failed" >&2
    exit 1
}
