# The VST3 and LV2 targets compile patched copies of the framework's plug-in clients instead of
# the system's files (patches/juce/README.md says what each patch fixes). The copies live in the
# build folder; the system's framework is never touched. Each client has its own copy and its
# own patches, so a change to one client's patches recompiles that client alone.
#
# The VST3 wrapper source is compiled from the copy: its relative includes ("../utility/...")
# still find the framework's own folder through -iquote, and its
# <juce_audio_processors/format_types/juce_VST3Common.h> finds the patched copy first because
# the copy's folder comes first on the VST3 target's include path. Both copies use #pragma once
# under different paths, so a translation unit that reached the original as well would not compile.
#
# The LV2 client is one source with no relative includes but its target's generated
# JuceLV2Defines.h, which the target's own include path finds.

find_program(VELOR_PATCH patch)
if(NOT VELOR_PATCH)
    message(FATAL_ERROR "The 'patch' program is missing: install it (tools/debian-packages.txt)")
endif()

# Copies <files> (relative to the framework's modules folder) into <dir> and applies <patches>
# to the copies in order; the copies' full paths are returned in <out_copies>.
function(velor_patched_framework_copy dir files patches comment out_copies)
    set(originals)
    set(copies)
    foreach(relative IN LISTS files)
        list(APPEND originals ${JUCE_MODULES_DIR}/${relative})
        list(APPEND copies ${dir}/${relative})
    endforeach()

    add_custom_command(OUTPUT ${copies}
        COMMAND ${CMAKE_COMMAND}
            -DSOURCE_DIR=${JUCE_MODULES_DIR}
            -DDEST_DIR=${dir}
            "-DFILES=${files}"
            "-DPATCHES=${patches}"
            -DPATCH=${VELOR_PATCH}
            -P ${CMAKE_SOURCE_DIR}/cmake/ApplyPatches.cmake
        DEPENDS ${originals} ${patches} ${CMAKE_SOURCE_DIR}/cmake/ApplyPatches.cmake
        COMMENT "${comment}"
        VERBATIM)
    set(${out_copies} ${copies} PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------------------------------------
# VST3
set(velor_juce_patched_dir ${CMAKE_BINARY_DIR}/juce-patched)
velor_patched_framework_copy(${velor_juce_patched_dir}
    "juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp;juce_audio_processors/format_types/juce_VST3Common.h"
    "${CMAKE_SOURCE_DIR}/patches/juce/vst3-state-trailer.patch;${CMAKE_SOURCE_DIR}/patches/juce/vst3-wider-host-buses.patch;${CMAKE_SOURCE_DIR}/patches/juce/vst3-discrete-steps.patch;${CMAKE_SOURCE_DIR}/patches/juce/vst3-own-bypass.patch"
    "Patching a copy of the framework's VST3 client"
    velor_vst3_copies)

set(velor_patched_vst3_wrapper ${velor_juce_patched_dir}/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp)
set_source_files_properties(${velor_vst3_copies} PROPERTIES GENERATED TRUE)
set_source_files_properties(${velor_patched_vst3_wrapper} PROPERTIES
    COMPILE_OPTIONS "-iquote${JUCE_MODULES_DIR}/juce_audio_plugin_client/VST3"
    # The MIDI input is for notes. VST3 carries controllers as parameters, so for a plug-in with a
    # MIDI input the client would add 2080 of them ("MIDI CC 0|0" ...) that hosts list beside
    # the plug-in's own; no controller means anything here, so the client adds none.
    COMPILE_DEFINITIONS "JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=0")

# The framework's VST3 client target hands its one source to whatever links it (only VELOR_VST3).
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${velor_patched_vst3_wrapper})
target_include_directories(VELOR_VST3 BEFORE PRIVATE ${velor_juce_patched_dir})

# ---------------------------------------------------------------------------------------------
# LV2
if(NOT TARGET VELOR_LV2)
    return()
endif()
velor_patched_framework_copy(${CMAKE_BINARY_DIR}/juce-patched-lv2
    "juce_audio_plugin_client/LV2/juce_LV2_Client.cpp"
    "${CMAKE_SOURCE_DIR}/patches/juce/lv2-patch-get.patch;${CMAKE_SOURCE_DIR}/patches/juce/lv2-scale-points.patch;${CMAKE_SOURCE_DIR}/patches/juce/lv2-mono-variant.patch;${CMAKE_SOURCE_DIR}/patches/juce/lv2-metadata.patch"
    "Patching a copy of the framework's LV2 client"
    velor_patched_lv2_client)

set_source_files_properties(${velor_patched_lv2_client} PROPERTIES GENERATED TRUE)
# The framework's LV2 client target hands its one source to whatever links it (only VELOR_LV2).
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${velor_patched_lv2_client})
