# Tests of the Windows build, run under Wine. The first test makes a fresh Wine prefix inside the
# build folder (so nothing reaches the user's own ~/.wine); every other test runs in it. Mono and
# Gecko, which a new prefix offers to download, are switched off.

set(velor_wine_prefix ${CMAKE_BINARY_DIR}/wine-prefix)
set(velor_wine_environment
    WINEPREFIX=${velor_wine_prefix}
    WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree=d\\;mshtml=d")

add_test(NAME wine_prefix
    COMMAND ${CMAKE_SOURCE_DIR}/tests/windows/MakeWinePrefix.sh ${velor_wine_prefix})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)

# Adds a test that needs the Wine prefix (the emulator runs Windows programs named as commands).
function(velor_add_wine_test name)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${velor_wine_environment}")
endfunction()

# The engine's own tests, compiled for Windows.
set_tests_properties(engine_tests PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${velor_wine_environment}")

# The renderer against the Linux renderer of the same sources: same samples, same errors.
velor_add_wine_test(render_equivalence
    ${VELOR_PYTHON} ${CMAKE_SOURCE_DIR}/tests/windows/render_equivalence.py
        $<TARGET_FILE:velor-render> ${VELOR_LINUX_BUILD}/velor-render)

# The renderer's Windows file layer on real files: a replace failing at any step, or a file
# another program holds, never hides or loses the user's file.
add_executable(windows_render_file_tests
    ${CMAKE_SOURCE_DIR}/tests/windows/RenderFileTests.cpp
    ${CMAKE_SOURCE_DIR}/tools/render/PendingFileWindows.cpp
    ${CMAKE_SOURCE_DIR}/tools/render/NativeFilesWindows.cpp
    ${CMAKE_SOURCE_DIR}/tools/render/RenderFailure.cpp)
target_include_directories(windows_render_file_tests PRIVATE ${CMAKE_SOURCE_DIR}/tools/render)
target_link_libraries(windows_render_file_tests PRIVATE GTest::gtest GTest::gtest_main)
velor_add_wine_test(windows_render_file_tests wine $<TARGET_FILE:windows_render_file_tests>)

# The built VELOR.vst3 in a Windows host made with the framework's VST3 hosting: the Linux host
# tests that speak only VST3, and what differs on Windows. The editor opens in real windows on a
# virtual X display, which Wine draws into.
# Wine shows the Linux root as drive Z:.
string(REPLACE "/" "\\\\" velor_wine_vst3_path "Z:${CMAKE_BINARY_DIR}/VELOR_artefacts/${CMAKE_BUILD_TYPE}/VST3/VELOR.vst3")
add_executable(windows_host_tests
    ${CMAKE_SOURCE_DIR}/tests/support/JuceTestMain.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/Vst3BundleTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/Vst3StateTrailerTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/host/Vst3LatencyBypassTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/windows/WindowsBundleTests.cpp)
target_include_directories(windows_host_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/tests/host)
target_compile_definitions(windows_host_tests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=0
    "VELOR_VST3_PATH=\"${velor_wine_vst3_path}\"")
target_link_libraries(windows_host_tests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    ${velor_system_libs_target}
    GTest::gtest)
add_dependencies(windows_host_tests VELOR_VST3)
velor_add_wine_test(windows_host_tests xvfb-run -a -s "-screen 0 1920x1200x24" wine $<TARGET_FILE:windows_host_tests>)

# The installer, and a silent install and uninstall of it in a Wine prefix of its own.
find_program(VELOR_MAKENSIS makensis REQUIRED)
set(velor_setup ${CMAKE_BINARY_DIR}/VELOR-${PROJECT_VERSION}-windows-x64-setup.exe)
set(velor_windows_built ${CMAKE_BINARY_DIR}/VELOR_artefacts/${CMAKE_BUILD_TYPE})
add_custom_command(OUTPUT ${velor_setup}
    COMMAND ${VELOR_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION}
        -DVST3=${velor_windows_built}/VST3/VELOR.vst3
        -DAPP=${velor_windows_built}/Standalone
        -DRENDER=$<TARGET_FILE:velor-render>
        -DLICENCES=${velor_windows_built}/Standalone/Licences
        -DOUTFILE=${velor_setup}
        ${CMAKE_SOURCE_DIR}/tools/windows/installer.nsi
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/windows/installer.nsi VELOR_VST3 VELOR_Standalone velor-render
    COMMENT "Making the Windows installer"
    VERBATIM)
add_custom_target(windows_installer ALL DEPENDS ${velor_setup})
velor_add_wine_test(windows_installer
    ${CMAKE_SOURCE_DIR}/tests/windows/InstallerTest.sh ${velor_setup} ${velor_wine_prefix} ${PROJECT_VERSION})

# The editor in a real window under Wine, grabbed from the screen: ./velor screenshot writes it
# beside the Linux shots as windows-light-1000.png; the test checks that it is taken.
add_executable(velor-windows-shot ${CMAKE_SOURCE_DIR}/tools/windows/WindowsShot.cpp)
velor_use_plugin_code(velor-windows-shot)
target_include_directories(velor-windows-shot PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
velor_add_wine_test(windows_screenshot
    xvfb-run -a -s "-screen 0 1920x1200x24" wine $<TARGET_FILE:velor-windows-shot> ${CMAKE_BINARY_DIR}/windows-light-1000.png)

# The skins' pictures and fonts as the Windows build finds them in its resources.
add_executable(windows_look_tests
    ${CMAKE_SOURCE_DIR}/tests/support/JuceTestMain.cpp
    ${CMAKE_SOURCE_DIR}/tests/look/SkinTests.cpp
    ${CMAKE_SOURCE_DIR}/tests/look/CatalogueTests.cpp)
velor_use_plugin_code(windows_look_tests)
target_include_directories(windows_look_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/tests/look)
target_link_libraries(windows_look_tests PRIVATE GTest::gtest)
velor_add_wine_test(windows_look_tests xvfb-run -a -s "-screen 0 1920x1200x24" wine $<TARGET_FILE:windows_look_tests>)

# The update check against the same hostile servers on loopback as on Linux. Names under .invalid
# hang in the lookup library of the Linux build, preloaded into Wine, whose Winsock looks names up
# through the host's C library: so the rows with a hung lookup run here too. The library keeps its
# log on the Unix side, named here, and the tests read it through drive Z:. The HTTPS servers come
# from a service beside Wine (tests/windows/https_servers.py). The release-signing tool is a Linux
# program (releases are signed there), so its tests run on Linux only.
file(GLOB velor_update_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/update/*.cpp)
list(FILTER velor_update_test_sources EXCLUDE REGEX "/UpdateCheckerSignToolTests\\.cpp$")
add_executable(windows_update_tests ${CMAKE_SOURCE_DIR}/tests/support/JuceTestMain.cpp ${velor_update_test_sources})
velor_use_plugin_code(windows_update_tests)
target_include_directories(windows_update_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(windows_update_tests PRIVATE velor_sodium GTest::gtest)
target_precompile_headers(windows_update_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/JuceTestPch.h)
target_compile_definitions(windows_update_tests PRIVATE
    "VELOR_ED25519_VECTORS=\"Z:/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/Ed25519/sign.input\"")
velor_add_wine_test(windows_update_tests
    ${VELOR_PYTHON} ${CMAKE_SOURCE_DIR}/tests/windows/https_servers.py xvfb-run -a -s "-screen 0 1920x1200x24"
    env LD_PRELOAD=${VELOR_LINUX_BUILD}/libhung_lookup.so
        VELOR_HUNG_LOOKUP_LOG=${CMAKE_BINARY_DIR}/windows_update_tests-lookups.log
    wine $<TARGET_FILE:windows_update_tests>)
