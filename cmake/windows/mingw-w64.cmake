# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (the POSIX thread variant, which
# std::thread needs). Libraries are looked up only in the cross-built prefix and the mingw
# sysroot, never in the build machine's own /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(velor_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${velor_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${velor_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${velor_mingw}-windres)
set(CMAKE_AR ${velor_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${velor_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# The cross-built libraries (tools/windows/cross-deps.sh) come before the sysroot.
# (Trial compilations read this file again: they are handed the prefix too.)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELOR_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${VELOR_WINDOWS_PREFIX} /usr/${velor_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must read only the cross-built .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${VELOR_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Tests run the Windows programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
