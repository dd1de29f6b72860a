# The user manual in the Windows build: the PDF of the Linux build named by VELOR_LINUX_BUILD,
# copied into the VST3 bundle's Resources folder and beside the Standalone app.
set(velor_manual_pdf ${VELOR_LINUX_BUILD}/velor-user-manual.pdf)
if(NOT EXISTS ${velor_manual_pdf})
    message(FATAL_ERROR "${velor_manual_pdf} is missing: the Linux build writes it (./velor windows builds it first)")
endif()
add_custom_command(TARGET VELOR_VST3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:VELOR_VST3>/../Resources"
    COMMAND ${CMAKE_COMMAND} -E copy ${velor_manual_pdf} "$<TARGET_FILE_DIR:VELOR_VST3>/../Resources/"
    VERBATIM)
add_custom_command(TARGET VELOR_Standalone POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${velor_manual_pdf} "$<TARGET_FILE_DIR:VELOR_Standalone>/"
    VERBATIM)
