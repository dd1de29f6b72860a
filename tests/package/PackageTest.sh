#!/usr/bin/env bash
# The release packages as users get them, made into a scratch folder by the command ./velor
# package runs:
#   - the tarball unpacked and installed with its own install.sh into a temporary HOME: the
#     installed VST3 and LV2 load through the framework's hosting and correct a tone, the app
#     says its version, the installed velor-render corrects a folder of takes into the very files
#     the build's renderer writes, and uninstall.sh takes away exactly what install.sh put there;
#   - the Debian package extracted: its files where it says, every library its binaries need
#     provided by a package it names, lintian without errors, its VST3 and LV2 load and correct
#     a tone, /usr/bin/velor-render corrects a take, and its man page lists every option;
#   - the binaries stripped, each with a debug file of the same build ID that a debugger reads;
#   - the one version in the file names, the package, the plug-ins, the app, the renderer and the
#     manual; SHA256SUMS over the release, a Windows installer's stand-in included.
# Usage: PackageTest.sh VERSION HOST_TESTS RENDERER -- PACKAGING COMMAND...
set -euo pipefail

version="$1"
host_tests="$2"
renderer="$3"
shift 3
[ "${1:-}" = "--" ] && shift
source "$(dirname "${BASH_SOURCE[0]}")/../support/ScriptSupport.sh"
# Made, unpacked and installed under umask 077, common for root: the packages' modes and what
# install.sh installs must not depend on it.
umask 077

release="$work/release"
windows="$work/VELOR-$version-windows-x64-setup.exe"
echo "the Windows installer's stand-in" > "$windows"
"$@" --windows-installer "$windows" --out "$release" > "$work/package.log" 2>&1 || fail "packaging failed"
tarball="velor-$version-linux-x86_64.tar.gz"
deb="velor_${version}_amd64.deb"

# --- The release folder.
check "the release holds the tarball, the Debian package, the Windows installer, SHA256SUMS and debug files" \
    test "$(cd "$release" && LC_ALL=C ls | tr '\n' ' ')" = "SHA256SUMS VELOR-$version-windows-x64-setup.exe debug $tarball $deb "
check "SHA256SUMS lists the three packages" \
    test "$(cut -c 67- "$release/SHA256SUMS" | LC_ALL=C sort | tr '\n' ' ')" = "VELOR-$version-windows-x64-setup.exe $tarball $deb "
check "... and each sum matches" sh -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' sh "$release"

# --- The tarball, installed for a user from the unpacked folder alone.
mkdir "$work/unpacked"
tar -xzf "$release/$tarball" -C "$work/unpacked"
folder="$work/unpacked/velor-$version-linux-x86_64"
check "the tarball unpacks into one folder named with the version" test "$(ls "$work/unpacked")" = "$(basename "$folder")"

export HOME="$work/home"
unset XDG_DATA_HOME
mkdir -p "$HOME/.vst3/Other.vst3" "$HOME/.local/share/applications"
echo "someone else's" > "$HOME/.vst3/Other.vst3/keep"
echo "someone else's" > "$HOME/.local/share/applications/other.desktop"
# Files and links in HOME, with their sizes and targets.
listing() { (cd "$HOME" && find . \( -type f -o -type l \) -printf '%p %s %l\n' | LC_ALL=C sort); }
before="$(listing)"

"$folder/install.sh" > "$work/install.log" 2>&1 || fail "install.sh failed"
check "install.sh puts the VST3, the LV2, the app, its menu entry and icons where Linux looks" \
    test -f "$HOME/.vst3/VELOR.vst3/Contents/x86_64-linux/VELOR.so" -a -f "$HOME/.lv2/VELOR.lv2/manifest.ttl" \
    -a -x "$HOME/.local/bin/velor" -a -f "$HOME/.local/share/applications/velor.desktop" \
    -a -f "$HOME/.local/share/icons/hicolor/256x256/apps/velor.png"
check "... every file and folder of it readable by all" \
    test -z "$(find "$HOME/.vst3/VELOR.vst3" "$HOME/.lv2" "$HOME/.local/lib/velor" "$HOME/.local/share/icons" \
        "$HOME/.local/share/applications/velor.desktop" \( -type d ! -perm -o=rx -o -type f ! -perm -o=r \))"
check "the installed app says its version, without a display" \
    test "$(env -u DISPLAY "$HOME/.local/bin/velor" --version 2>&1)" = "VELOR $version"

# Takes to correct: the renderer's own sung phrase, as a file, under two names; the build's
# renderer corrects one of them alone, the reference for every packaged renderer.
takes="$work/takes"
mkdir -p "$takes/fixed"
"$renderer" --quiet --demo-folder "$takes" > "$work/demo.log" 2>&1 || fail "the build's renderer made no demo"
mv "$takes/velor-demo.wav" "$takes/take1.wav"
cp "$takes/take1.wav" "$takes/take2.wav"
rm "$takes"/velor-demo-*
"$renderer" --quiet --key A --scale minor "$takes/take1.wav" "$work/reference.wav" > "$work/reference.log" 2>&1 ||
    fail "the build's renderer could not correct a take"
# Runs a packaged renderer as a user would, on both takes into a folder, and compares its files.
corrects_a_folder() {
    rm -f "$takes/fixed"/*
    (cd "$takes" && "$1" --key A --scale minor --jobs 2 take1.wav take2.wav --out fixed) > "$work/$2.log" 2>&1 &&
        grep -q "^VELOR: 2 of 2 files corrected into 'fixed'" "$work/$2.log" &&
        test "$(ls "$takes/fixed" | tr '\n' ' ')" = "take1-velor.wav take2-velor.wav " &&
        cmp -s "$takes/fixed/take1-velor.wav" "$work/reference.wav" && cmp -s "$takes/fixed/take2-velor.wav" "$work/reference.wav"
}
check "install.sh puts velor-render beside the app's command" \
    test "$(readlink -f "$HOME/.local/bin/velor-render")" = "$(readlink -f "$HOME/.local/lib/velor/velor-render")"
check "the installed velor-render corrects a folder of takes as the build's renderer does" \
    corrects_a_folder "$HOME/.local/bin/velor-render" installed-render

# Loads the packaged bundles through host_tests: VST3 bundle, LV2 bundle, a name for its log.
bundles_load() {
    VELOR_PACKAGED_VERSION="$version" VELOR_PACKAGED_VST3="$1" VELOR_PACKAGED_LV2="$2" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$host_tests" --gtest_filter='PackagedBundles.*' > "$work/$3.log" 2>&1 &&
        grep -q '\[  PASSED  \] 2 tests' "$work/$3.log"
}
check "the installed VST3 and LV2 load, say the version and correct a tone" \
    bundles_load "$HOME/.vst3/VELOR.vst3" "$HOME/.lv2/VELOR.lv2" installed-bundles

"$folder/uninstall.sh" > "$work/uninstall.log" 2>&1 || fail "uninstall.sh failed"
check "uninstall.sh removes exactly what install.sh put there" test "$(listing)" = "$before"

# --- The Debian package, extracted as dpkg would install it.
root="$work/root"
dpkg-deb -x "$release/$deb" "$root"
check "the package is velor $version for amd64" \
    test "$(dpkg-deb -f "$release/$deb" Package Version Architecture | tr '\n' ' ')" = "Package: velor Version: $version Architecture: amd64 "
for path in usr/lib/vst3/VELOR.vst3/Contents/x86_64-linux/VELOR.so \
    usr/lib/vst3/VELOR.vst3/Contents/Resources/velor-user-manual.pdf \
    usr/lib/lv2/VELOR.lv2/manifest.ttl usr/lib/lv2/VELOR.lv2/libVELOR.so \
    usr/lib/velor/VELOR usr/lib/velor/velor-user-manual.pdf \
    usr/share/applications/velor.desktop \
    usr/share/icons/hicolor/48x48/apps/velor.png usr/share/icons/hicolor/512x512/apps/velor.png \
    usr/share/doc/velor/copyright usr/share/doc/velor/changelog.gz usr/share/doc/velor/velor-user-manual.pdf \
    usr/share/man/man1/velor.1.gz usr/lib/velor/velor-render usr/share/man/man1/velor-render.1.gz; do
    check "/$path is in the package" test -f "$root/$path"
done
check "/usr/bin/velor starts the app" test "$(readlink -f "$root/usr/bin/velor")" = "$root/usr/lib/velor/VELOR"
check "/usr/bin/velor-render is the renderer" test "$(readlink -f "$root/usr/bin/velor-render")" = "$root/usr/lib/velor/velor-render"
check "the packaged velor-render corrects a folder of takes as the build's renderer does" \
    corrects_a_folder "$root/usr/bin/velor-render" packaged-render
# Every option the renderer lists in --help, on the man page, which man reads without a warning.
man_page_lists_every_option() {
    local page option
    page="$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$1" 2> "$work/man-warnings.log")" || return 1
    [ ! -s "$work/man-warnings.log" ] || return 1
    for option in $("$renderer" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p'); do
        grep -q -- "^ *$option\b" <<< "$page" || { echo "the man page lacks $option" >&2; return 1; }
    done
    grep -q "^EXIT STATUS" <<< "$page" && grep -q "^EXAMPLES" <<< "$page"
}
check "the renderer's man page lists every option of its --help, without a warning" \
    man_page_lists_every_option "$root/usr/share/man/man1/velor-render.1.gz"
check "the menu entry starts /usr/bin/velor and is valid" \
    sh -c 'grep -qx "Exec=/usr/bin/velor" "$1" && desktop-file-validate "$1"' sh "$root/usr/share/applications/velor.desktop"
check "its folders are 0755, its files 0644 but the app's and the renderer's 0755" \
    sh -c '! dpkg-deb -c "$1" | awk "\$1 != (\$6 ~ /\/\$/ ? \"drwxr-xr-x\" : \$6 ~ /^\.\/usr\/lib\/velor\/(VELOR|velor-render)\$/ ? \"-rwxr-xr-x\" : \"-rw-r--r--\") && \$1 !~ /^l/" | grep .' \
    sh "$release/$deb"
check "everything lies under /usr and belongs to root" \
    sh -c '! dpkg-deb -c "$1" | awk "\$2 != \"root/root\" || \$6 !~ /^\.\/(usr\/.*)?$/" | grep -q .' sh "$release/$deb"

# The package names in a Depends or Recommends value, without versions or alternatives' bars.
package_names() { tr ',|' '\n\n' | sed 's/(.*)//; s/[[:space:]]//g; /^$/d'; }
depends="$(dpkg-deb -f "$release/$deb" Depends | package_names)"
recommends="$(dpkg-deb -f "$release/$deb" Recommends | package_names)"
binaries=("$root/usr/lib/vst3/VELOR.vst3/Contents/x86_64-linux/VELOR.so" "$root/usr/lib/lv2/VELOR.lv2/libVELOR.so" "$root/usr/lib/velor/VELOR"
    "$root/usr/lib/velor/velor-render")
linked="$(for b in "${binaries[@]}"; do readelf -d "$b" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; done | sort -u)"
opened="$(for b in "${binaries[@]}"; do strings -n 6 "$b" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$'; done | sort -u)"
# "library package" for each of them, from the installed packages' file lists.
mapfile -t patterns < <(printf '*/%s\n' $linked $opened | sort -u)
providers="$(dpkg -S "${patterns[@]}" 2>/dev/null | awk -F': ' '
    index($2, "x86_64-linux-gnu") { n = split($2, part, "/"); sub(/:.*/, "", $1); if (! (part[n] in seen)) { seen[part[n]] = 1; print part[n], $1 } }')"
# Every library the binaries are linked with comes from a package in Depends; every library the
# framework opens while running (a name in the binary) from one in Depends or Recommends.
libraries_provided() {
    local lib package missing=0
    for lib in $linked; do
        package="$(awk -v lib="$lib" '$1 == lib { print $2 }' <<< "$providers")"
        grep -qx -- "$package" <<< "$depends" || { echo "linked $lib (from '$package') is not in Depends" >&2; missing=1; }
    done
    for lib in $opened; do
        package="$(awk -v lib="$lib" '$1 == lib { print $2 }' <<< "$providers")"
        grep -qx -- "$package" <<< "$depends"$'\n'"$recommends" ||
            { echo "opened $lib (from '$package') is in neither Depends nor Recommends" >&2; missing=1; }
    done
    return $missing
}
check "every library the binaries need comes from a package the Debian package names" libraries_provided
check "lintian finds no error" sh -c 'lintian --fail-on error "$1" > "$2" 2>&1' sh "$release/$deb" "$work/lintian.log"
check "the packaged VST3 and LV2 load, say the version and correct a tone" \
    bundles_load "$root/usr/lib/vst3/VELOR.vst3" "$root/usr/lib/lv2/VELOR.lv2" packaged-bundles

# --- Stripped binaries and their debug files.
build_id() { readelf -n "$1" 2>/dev/null | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p' | head -1; }
in_tarball=("$folder/VST3/VELOR.vst3/Contents/x86_64-linux/VELOR.so" "$folder/LV2/VELOR.lv2/libVELOR.so" "$folder/Standalone/VELOR"
    "$folder/Standalone/velor-render")
for i in "${!binaries[@]}"; do
    binary="${binaries[$i]}"
    name="${binary#"$root"}"
    check "$name is the tarball's" cmp -s "$binary" "${in_tarball[$i]}"
    check "$name is stripped" sh -c '! readelf -S "$1" | grep -qE "\.(debug_[a-z]+|symtab) "' sh "$binary"
    id="$(build_id "$binary")"
    kept="$release/debug/.build-id/${id:0:2}/${id:2}.debug"
    check "$name has a debug file of its build ID ($id)" \
        sh -c '[ -n "$2" ] && [ "$(readelf -n "$1" 2>/dev/null | sed -n "s/^ *Build ID: *//p")" = "$2" ] && readelf -S "$1" | grep -q "\.debug_info "' \
        sh "$kept" "$id"
done
check "a debugger finds the VST3's source lines through its build ID" sh -c '
    gdb -batch -nx -iex "set debug-file-directory $1" -ex "info line RetunerProcessor::processBlock" "$2" 2>&1 |
        grep -q "of \".*processor/RetunerProcessor.cpp\""' sh "$release/debug" "${binaries[0]}"

# --- The one version.
check "the renderer says the version" test "$("$renderer" --version)" = "velor-render $version"
check "the packaged renderer says the version" test "$("$root/usr/bin/velor-render" --version)" = "velor-render $version"
check "the manual's title page says the version" sh -c 'pdftotext -l 1 "$1" - | grep -qx "Version $2"' sh "$folder/velor-user-manual.pdf" "$version"

finish_checks
