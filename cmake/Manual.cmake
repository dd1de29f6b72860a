# The user manual: its address setting, the PDF built from docs/manual, and where it ships.
#
# The manual link opens VELOR_MANUAL_URL when it is set, else the PDF that ships with the
# plug-in. The address is checked here, so that a malformed one fails the configure step; it is
# handed only to the source file that uses it.

set(VELOR_MANUAL_URL "" CACHE STRING
    "https:// address of the user manual PDF; empty opens the PDF that ships with the plug-in")

if(NOT VELOR_MANUAL_URL STREQUAL ""
   AND NOT VELOR_MANUAL_URL MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?/[A-Za-z0-9._~/%-]*\\.[Pp][Dd][Ff]$")
    message(FATAL_ERROR
        "VELOR_MANUAL_URL must be an https:// address of a PDF, made of letters, digits and . - _ ~ / % "
        "and ending in .pdf (for example https://example.com/support/velor-user-manual.pdf), "
        "got '${VELOR_MANUAL_URL}'")
endif()

set_source_files_properties(${CMAKE_SOURCE_DIR}/platform/UserManual.cpp PROPERTIES
    COMPILE_DEFINITIONS "VELOR_MANUAL_URL=\"${VELOR_MANUAL_URL}\"")

if(WIN32)
    # The manual's figures are drawn by the Linux programs, so the Windows build ships the PDF
    # that the Linux build of the same sources wrote.
    include(cmake/windows/Manual.cmake)
    return()
endif()

# Draws the info panel with the plug-in's own code, for review and for the manual's figure.
add_executable(panel_preview tools/preview/PanelPreview.cpp)
velor_use_plugin_code(panel_preview)

find_program(VELOR_PANDOC pandoc)
find_program(VELOR_WEASYPRINT weasyprint)
find_program(VELOR_PDFFONTS pdffonts)
if(NOT VELOR_PANDOC OR NOT VELOR_WEASYPRINT OR NOT VELOR_PDFFONTS)
    message(FATAL_ERROR "pandoc, weasyprint and pdffonts (poppler-utils) build the user manual: "
        "install them (tools/debian-packages.txt)")
endif()

set(velor_manual_pdf ${CMAKE_BINARY_DIR}/velor-user-manual.pdf)
file(GLOB velor_manual_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/*)
add_custom_command(OUTPUT ${velor_manual_pdf}
    COMMAND ${VELOR_PYTHON} ${CMAKE_SOURCE_DIR}/tools/manual/build_manual.py
        --source ${CMAKE_SOURCE_DIR}/docs/manual
        --art ${velor_artwork_dir}
        --fonts ${velor_fonts_dir}
        --render $<TARGET_FILE:velor-render>
        --preview $<TARGET_FILE:panel_preview>
        --version ${PROJECT_VERSION}
        --pandoc ${VELOR_PANDOC}
        --weasyprint ${VELOR_WEASYPRINT}
        --pdffonts ${VELOR_PDFFONTS}
        --work ${CMAKE_BINARY_DIR}/manual
        --out ${velor_manual_pdf}
    DEPENDS ${velor_manual_sources} ${CMAKE_SOURCE_DIR}/tools/manual/build_manual.py
        ${velor_artwork_sources} ${velor_artwork_stamp} velor-render panel_preview
    COMMENT "Writing the user manual"
    VERBATIM)
add_custom_target(user_manual ALL DEPENDS ${velor_manual_pdf})

# The manual ships in the VST3 bundle's Resources folder, beside the LV2 binary in its bundle and
# beside the standalone application. It is copied after each link of any of them, and whenever it
# is built anew (which may happen without one).
set(velor_artefacts ${CMAKE_BINARY_DIR}/VELOR_artefacts/$<CONFIG>)
set(velor_manual_places
    ${velor_artefacts}/VST3/VELOR.vst3/Contents/Resources
    ${velor_artefacts}/LV2/VELOR.lv2
    ${velor_artefacts}/Standalone)
add_custom_command(TARGET user_manual POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${velor_manual_places}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${velor_manual_pdf} ${velor_artefacts}/VST3/VELOR.vst3/Contents/Resources/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${velor_manual_pdf} ${velor_artefacts}/LV2/VELOR.lv2/
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${velor_manual_pdf} ${velor_artefacts}/Standalone/
    VERBATIM)
foreach(target VELOR_VST3 VELOR_LV2 VELOR_Standalone)
    if(TARGET ${target})
        add_dependencies(${target} user_manual)
    endif()
endforeach()
if(TARGET VELOR_VST3)
    add_custom_command(TARGET VELOR_VST3 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy ${velor_manual_pdf} "$<TARGET_FILE_DIR:VELOR_VST3>/../Resources/"
        VERBATIM)
endif()
foreach(target VELOR_LV2 VELOR_Standalone)
    if(TARGET ${target})
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E copy ${velor_manual_pdf} "$<TARGET_FILE_DIR:${target}>/"
            VERBATIM)
    endif()
endforeach()
