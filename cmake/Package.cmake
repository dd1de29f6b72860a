# The release packages. ./velor package builds the plug-ins, the app, the renderer and the icons,
# then tools/package/velor-package makes the Linux tarball, the Debian package, the separate debug
# files and SHA256SUMS in out/release, named with the project's version; the Windows build's
# installer joins them when it has been made. The test makes them into a scratch folder with the
# same command and uses them as a user would.

set(velor_package_command
    ${CMAKE_SOURCE_DIR}/tools/package/velor-package
    --version ${PROJECT_VERSION}
    --artefacts ${CMAKE_BINARY_DIR}/VELOR_artefacts/$<CONFIG>
    --icons ${CMAKE_BINARY_DIR}/desktop/icons
    --renderer $<TARGET_FILE:velor-render>)

add_custom_target(release
    COMMAND ${velor_package_command}
        --windows-installer ${CMAKE_SOURCE_DIR}/build-windows/VELOR-${PROJECT_VERSION}-windows-x64-setup.exe
        --out ${CMAKE_SOURCE_DIR}/out/release
    USES_TERMINAL
    VERBATIM)
add_dependencies(release VELOR_VST3 VELOR_LV2 VELOR_Standalone velor-render desktop_icons)

add_test(NAME release_packages
    COMMAND ${CMAKE_SOURCE_DIR}/tests/package/PackageTest.sh
        ${PROJECT_VERSION} $<TARGET_FILE:host_tests> $<TARGET_FILE:velor-render> -- ${velor_package_command})
