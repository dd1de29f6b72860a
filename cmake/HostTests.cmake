# host_tests loads the built VELOR.vst3 and VELOR.lv2 by path through the framework's VST3 and
# LV2 hosting code. The plug-in's own archive is built without hosting support, so this target
# compiles the modules it needs once more, with hosting switched on (for LV2 that includes the
# framework's copy of lilv and its companions).

file(GLOB host_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/host/*.cpp)
add_executable(host_tests ${CMAKE_SOURCE_DIR}/tests/support/JuceTestMain.cpp ${host_test_sources}
    # Counts what the built plug-ins allocate on the audio thread.
    ${CMAKE_SOURCE_DIR}/tests/support/RealtimeGuard.cpp)
target_include_directories(host_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(host_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    "VELOR_VST3_PATH=\"${CMAKE_BINARY_DIR}/VELOR_artefacts/$<CONFIG>/VST3/VELOR.vst3\""
    "VELOR_LV2_PATH=\"${CMAKE_BINARY_DIR}/VELOR_artefacts/$<CONFIG>/LV2/VELOR.lv2\""
    "VELOR_LV2_URI=\"${VELOR_LV2_URI}\"")
target_link_libraries(host_tests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    PkgConfig::velor_system_libs
    GTest::gtest)
add_dependencies(host_tests VELOR_VST3 VELOR_LV2 VELOR_Standalone)
# Only the LV2 tests need the mono variant's address; a definition for the whole target would
# recompile the framework's hosting code.
set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/host/Lv2BundleTests.cpp ${CMAKE_SOURCE_DIR}/tests/host/Lv2MessageTests.cpp
    PROPERTIES COMPILE_DEFINITIONS "VELOR_LV2_MONO_URI=\"${VELOR_LV2_MONO_URI}\"")
# The editor is resized the way a host does it, in a real window.
velor_add_display_test(host_tests)
