# The VST3 target compiles a patched copy of the framework's VST3 client instead of the
# system's file (patches/juce/README.md says what each patch fixes). The copies live in the
# build folder; the system's framework is never touched.
#
# The wrapper source is compiled from the copy: its relative includes ("../utility/...") still
# find the framework's own folder through -iquote, and its
# <juce_audio_processors/format_types/juce_VST3Common.h> finds the patched copy first because
# the copy's folder comes first on the VST3 target's include path. Both copies use #pragma once
# under different paths, so a translation unit that reached the original as well would not compile.

find_program(VELOR_PATCH patch)
if(NOT VELOR_PATCH)
    message(FATAL_ERROR "The 'patch' program is missing: install it (tools/debian-packages.txt)")
endif()

set(velor_juce_patches
    ${CMAKE_SOURCE_DIR}/patches/juce/vst3-state-trailer.patch
    ${CMAKE_SOURCE_DIR}/patches/juce/vst3-wider-host-buses.patch
    ${CMAKE_SOURCE_DIR}/patches/juce/vst3-discrete-steps.patch
    ${CMAKE_SOURCE_DIR}/patches/juce/vst3-own-bypass.patch)
set(velor_juce_patched_files
    juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    juce_audio_processors/format_types/juce_VST3Common.h)

set(velor_juce_patched_dir ${CMAKE_BINARY_DIR}/juce-patched)
set(velor_juce_originals)
set(velor_juce_copies)
foreach(relative IN LISTS velor_juce_patched_files)
    list(APPEND velor_juce_originals ${JUCE_MODULES_DIR}/${relative})
    list(APPEND velor_juce_copies ${velor_juce_patched_dir}/${relative})
endforeach()

add_custom_command(OUTPUT ${velor_juce_copies}
    COMMAND ${CMAKE_COMMAND}
        -DSOURCE_DIR=${JUCE_MODULES_DIR}
        -DDEST_DIR=${velor_juce_patched_dir}
        "-DFILES=${velor_juce_patched_files}"
        "-DPATCHES=${velor_juce_patches}"
        -DPATCH=${VELOR_PATCH}
        -P ${CMAKE_SOURCE_DIR}/cmake/ApplyPatches.cmake
    DEPENDS ${velor_juce_originals} ${velor_juce_patches} ${CMAKE_SOURCE_DIR}/cmake/ApplyPatches.cmake
    COMMENT "Patching a copy of the framework's VST3 client"
    VERBATIM)

set(velor_patched_vst3_wrapper ${velor_juce_patched_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
set_source_files_properties(${velor_patched_vst3_wrapper} PROPERTIES
    GENERATED TRUE
    COMPILE_OPTIONS "-iquote${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3")

# The framework's VST3 client target hands its one source to whatever links it (only VELOR_VST3).
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${velor_patched_vst3_wrapper})
target_include_directories(VELOR_VST3 BEFORE PRIVATE ${velor_juce_patched_dir})
