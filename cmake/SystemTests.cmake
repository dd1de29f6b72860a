# Tests that run the built programs the way a user's system runs them: the installer into a
# temporary home, the Standalone app on its own JACK server and ALSA device, its window under
# real clicks, and the plug-in in a mono track of a real Ardour session. They are scripts; each gets what it needs by argument.

set(velor_built ${CMAKE_BINARY_DIR}/VELOR_artefacts/$<CONFIG>)

add_test(NAME install
    COMMAND ${CMAKE_SOURCE_DIR}/tests/install/InstallTest.sh
        ${CMAKE_SOURCE_DIR}/tools/velor-install ${velor_built} ${CMAKE_BINARY_DIR}/desktop/icons)

add_test(NAME standalone_audio
    COMMAND ${CMAKE_SOURCE_DIR}/tests/standalone/StandaloneAudioTest.sh $<TARGET_FILE:VELOR_Standalone>)

add_test(NAME standalone_window
    COMMAND ${CMAKE_SOURCE_DIR}/tests/standalone/StandaloneWindowTest.sh $<TARGET_FILE:VELOR_Standalone>)

add_test(NAME ardour_mono_track
    COMMAND ${CMAKE_SOURCE_DIR}/tests/ardour/ArdourMonoTrackTest.sh
        ${velor_built}/VST3/VELOR.vst3 ${VELOR_PYTHON})
set_tests_properties(ardour_mono_track PROPERTIES SKIP_RETURN_CODE 77)

# The LV2 bundle through Debian's LV2 tools: the validator, lv2info, sordi and jalv on its own
# JACK server.
add_test(NAME lv2_tools
    COMMAND ${CMAKE_SOURCE_DIR}/tests/lv2/Lv2ToolsTest.sh ${velor_built}/LV2/VELOR.lv2
        ${VELOR_LV2_URI} ${VELOR_LV2_MONO_URI} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH})
