#!/usr/bin/env bash
# Cross-builds, as static 64-bit Windows libraries, what the Windows build links and Debian does
# not ship for mingw-w64: the image and codec libraries the framework uses, libsndfile for the
# renderer, libsodium and libcurl for the update check. Everything comes from Debian's own source
# packages of this release, with Debian's patches applied.
#
#   tools/windows/cross-deps.sh DEPS_FOLDER
#
# The sources are fetched through apt with a list of source entries kept inside DEPS_FOLDER, so
# the machine's own apt configuration is left as it is. Each library is built once; its stamp
# names the source version, so a later run takes a second.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
deps="$(mkdir -p "$1" && cd "$1" && pwd)"
prefix="$deps/prefix"
jobs="$(nproc 2>/dev/null || echo 2)"
host=x86_64-w64-mingw32
toolchain="$here/cmake/windows/mingw-w64.cmake"

say() { printf 'velor windows: %s\n' "$*" >&2; }

# --- Fetching ----------------------------------------------------------------------------------
apt_dir="$deps/apt"
apt_options=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$apt_dir/sources"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$(id -un)"
)

refresh_source_lists() {
    [ -n "$(ls "$apt_dir/lists" 2>/dev/null | grep Sources || true)" ] && return 0
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    local codename
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    cat >"$apt_dir/sources/debian-sources.sources" <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: $codename-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    say "reading Debian's source package lists"
    apt-get "${apt_options[@]}" -qq update
}

# Unpacks the newest version of a source package that the mirror actually serves (an index can
# name a security update before its files arrive), and prints the unpacked folder.
unpack_source() {
    local package="$1" versions version folder
    mapfile -t versions < <(apt-cache "${apt_options[@]}" showsrc "$package" \
        | sed -n 's/^Version: //p' | sort -r -V -u)
    [ ${#versions[@]} -gt 0 ] || { say "no source package named $package"; return 1; }
    for version in "${versions[@]}"; do
        folder="$deps/src/$package-$version"
        if [ -f "$folder/.unpacked" ]; then
            echo "$folder"
            return 0
        fi
    done
    for version in "${versions[@]}"; do
        folder="$deps/src/$package-$version"
        mkdir -p "$deps/download"
        if (cd "$deps/download" && apt-get "${apt_options[@]}" -qq source --download-only \
                "$package=$version" >/dev/null 2>&1); then
            rm -rf "$folder"
            mkdir -p "$deps/src"
            local dsc="$deps/download/${package}_${version#*:}.dsc"
            dpkg-source --no-check -x "$dsc" "$folder" >/dev/null || return 1
            touch "$folder/.unpacked"
            echo "$folder"
            return 0
        fi
        say "$package $version is listed but not served; trying an older version"
    done
    return 1
}

# --- Building ----------------------------------------------------------------------------------
cross_cmake() {
    local source="$1" build="$2"
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELOR_WINDOWS_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$build.log" 2>&1 \
        && cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 \
        && cmake --install "$build" >>"$build.log" 2>&1 \
        || { tail -40 "$build.log" >&2; say "building $(basename "$source") failed (see $build.log)"; return 1; }
}

# Builds one library unless the stamp says this version is already installed in the prefix.
build_one() {
    local package="$1" step="$2" source stamp
    source="$(unpack_source "$package")" || { say "could not fetch the source of $package"; return 1; }
    stamp="$prefix/.built-$(basename "$source")"
    [ -f "$stamp" ] && return 0
    say "cross-building $(basename "$source")"
    mkdir -p "$deps/build"
    "$step" "$source" "$deps/build/$(basename "$source")"
    touch "$stamp"
}

build_zlib() {
    # Debian ships zlib for mingw; only its static archive is copied into the prefix, so the
    # framework's -lz cannot pick the import library of the DLL.
    mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
    cp /usr/$host/lib/libz.a "$prefix/lib/"
    cp /usr/$host/include/zlib.h /usr/$host/include/zconf.h "$prefix/include/"
    cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

step_png() {
    cross_cmake "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

step_jpeg() {
    cross_cmake "$1" "$2" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JAVA=OFF
    # The framework compiles the library's internals in (JPEG_INTERNALS): it needs jpegint.h.
    cp "$1/jpegint.h" "$prefix/include/"
    # On Windows the library's jconfig.h leaves out its 'boolean' type once the system's rpcndr.h
    # has declared one, and the framework then finds no boolean inside its namespace.
    sed -i 's/^#ifndef __RPCNDR_H__.*/#if 1/' "$prefix/include/jconfig.h"
}

step_ogg() { cross_cmake "$1" "$2" -DINSTALL_DOCS=OFF; }

step_vorbis() { cross_cmake "$1" "$2" -DOGG_ROOT="$prefix"; }

step_opus() {
    # This release's source lacks the file that its CMake build includes for the build type.
    [ -f "$1/opus_buildtype.cmake" ] || : >"$1/opus_buildtype.cmake"
    cross_cmake "$1" "$2" -DOPUS_BUILD_PROGRAMS=OFF -DOPUS_BUILD_TESTING=OFF -DOPUS_STACK_PROTECTOR=OFF \
        -DOPUS_FORTIFY_SOURCE=OFF
}

step_flac() {
    cross_cmake "$1" "$2" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF \
        -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}

# (FLAC__NO_DLL: the static FLAC's header expects a DLL unless told otherwise.)
step_sndfile() {
    cross_cmake "$1" "$2" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF \
        -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DBUILD_REGTEST=OFF -DENABLE_PACKAGE_CONFIG=ON \
        -DINSTALL_MANPAGES=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
}

step_sodium() {
    local source="$1" build="$2"
    mkdir -p "$build"
    (
        cd "$source"
        [ -x configure ] || ./autogen.sh -s >"$build.log" 2>&1
        cd "$build"
        "$source/configure" --host=$host --prefix="$prefix" --disable-shared --enable-static \
            --disable-ssp --enable-minimal CC=$host-gcc-posix >>"$build.log" 2>&1
        make -j "$jobs" >>"$build.log" 2>&1
        make install >>"$build.log" 2>&1
    ) || { tail -40 "$build.log" >&2; say "building libsodium failed (see $build.log)"; return 1; }
}

step_curl() {
    # Only what the update check uses: HTTP and HTTPS through Windows' own TLS (Schannel, which
    # verifies against the system's trusted roots) and names looked up on a thread of the
    # library's own. No compression, IDN, public-suffix list, HTTP/2, SSH or LDAP, no tool,
    # manual or tests: nothing else to build, link or ship. No certificate file either: left to
    # itself the library's build would take this machine's /etc/ssl bundle as the default, a
    # path that a Windows machine does not have.
    cross_cmake "$1" "$2" -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF \
        -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
        -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_UNIX_SOCKETS=OFF \
        -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DENABLE_THREADED_RESOLVER=ON -DENABLE_ARES=OFF \
        -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBPSL=OFF \
        -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF \
        -DCURL_USE_GSSAPI=OFF
}

refresh_source_lists
build_zlib
build_one libpng1.6 step_png
build_one libjpeg-turbo step_jpeg
build_one libogg step_ogg
build_one libvorbis step_vorbis
build_one opus step_opus
build_one flac step_flac
build_one libsndfile step_sndfile
build_one libsodium step_sodium
build_one curl step_curl
# CLI11 is header-only: Debian's headers serve the Windows build as they are.
rm -rf "$prefix/include/CLI" && cp -r /usr/include/CLI "$prefix/include/"
say "libraries ready in $prefix"
