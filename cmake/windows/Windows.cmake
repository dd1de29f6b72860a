# What the 64-bit Windows build does differently, cross-built with mingw-w64
# (cmake/windows/mingw-w64.cmake) against the static libraries that tools/windows/cross-deps.sh
# builds from Debian's source packages. The programs link the C and C++ runtimes and the thread
# library statically, so they need nothing beside them but Windows' own DLLs.

if(NOT VELOR_WINDOWS_PREFIX OR NOT EXISTS ${VELOR_WINDOWS_PREFIX}/lib/libsndfile.a
   OR NOT EXISTS ${VELOR_WINDOWS_PREFIX}/lib/libcurl.a)
    message(FATAL_ERROR "The cross-built libraries are missing: run tools/windows/cross-deps.sh (./velor windows does)")
endif()
if(NOT VELOR_LINUX_BUILD)
    message(FATAL_ERROR "VELOR_LINUX_BUILD must name the Linux build folder of the same sources (its manual ships here)")
endif()

# Debian's framework package is a build-machine package: point at it by path, as the cross
# toolchain looks for packages only in the Windows prefix.
file(GLOB velor_juce_configs /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake)
list(GET velor_juce_configs 0 velor_juce_config)
get_filename_component(velor_juce_dir ${velor_juce_config} DIRECTORY)
set(JUCE_DIR ${velor_juce_dir} CACHE PATH "Debian's framework package")

# The framework writes each module's version resource (.rc); without the language it is not built.
enable_language(RC)

add_link_options(-static -static-libgcc -static-libstdc++)
# Shipped stripped: the symbols alone took a third of each module.
add_link_options($<$<CONFIG:Release>:-s>)
# The cross-built FLAC is a static library; without this its header expects a DLL.
add_compile_definitions(FLAC__NO_DLL)

# GoogleTest from the source Debian ships with it, built for Windows.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# CLI11 is header-only; cross-deps.sh copies Debian's headers into the prefix.
add_library(velor_cli11 INTERFACE)
target_include_directories(velor_cli11 INTERFACE ${VELOR_WINDOWS_PREFIX}/include)
add_library(CLI11::CLI11 ALIAS velor_cli11)

# A target for pkg-config modules linked statically (their private dependencies included);
# sets <name>_target to it.
macro(velor_static_libraries name)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(${name} REQUIRED ${ARGN})
    add_library(velor_win_${name} INTERFACE)
    target_include_directories(velor_win_${name} INTERFACE ${${name}_STATIC_INCLUDE_DIRS})
    # By full path: a static archive's link directories do not reach the programs that link it.
    foreach(library IN LISTS ${name}_STATIC_LIBRARIES)
        if(EXISTS ${VELOR_WINDOWS_PREFIX}/lib/lib${library}.a)
            target_link_libraries(velor_win_${name} INTERFACE ${VELOR_WINDOWS_PREFIX}/lib/lib${library}.a)
        else()
            target_link_libraries(velor_win_${name} INTERFACE ${library})
        endif()
    endforeach()
    set(${name}_target velor_win_${name})
endmacro()

# The Windows programs' tests, run under Wine (the cross-compiling emulator) on a virtual X
# display, each run in a Wine prefix of its own that the first test creates.
function(velor_windows_programs_and_tests)
    # The framework gives only the app its version resource; the module a host scans needs it too.
    get_target_property(velor_generated VELOR JUCE_GENERATED_SOURCES_DIRECTORY)
    target_sources(VELOR_VST3 PRIVATE ${velor_generated}/resources.rc)
    include(${CMAKE_SOURCE_DIR}/cmake/windows/WindowsTests.cmake)
endfunction()
