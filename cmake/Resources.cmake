# Pictures and fonts compiled into the plug-in.
#
# The pictures are drawn from code by tools/artwork at build time (nothing generated is kept in
# the repository); the three Poppins fonts come from the npm package pinned in package.json,
# which the set-up script installs. Both go into one binary-data library, `resources`.

set(velor_artwork_tool ${CMAKE_SOURCE_DIR}/tools/artwork)
set(velor_artwork_dir ${CMAKE_BINARY_DIR}/artwork)
set(velor_fonts_dir ${CMAKE_SOURCE_DIR}/node_modules/@expo-google-fonts/poppins)

# The drawing libraries are Debian's, installed for Debian's own interpreter.
find_program(VELOR_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT VELOR_PYTHON)
    find_program(VELOR_PYTHON NAMES python3 REQUIRED)
endif()
execute_process(COMMAND ${VELOR_PYTHON} -c "import cairo, numpy, fontTools"
    RESULT_VARIABLE velor_python_check OUTPUT_QUIET ERROR_QUIET)
if(NOT velor_python_check EQUAL 0)
    message(FATAL_ERROR "${VELOR_PYTHON} cannot import cairo, numpy and fontTools: "
        "install python3-cairo, python3-numpy and python3-fonttools (tools/debian-packages.txt)")
endif()

set(velor_font_sources
    ${velor_fonts_dir}/400Regular/Poppins_400Regular.ttf
    ${velor_fonts_dir}/500Medium/Poppins_500Medium.ttf
    ${velor_fonts_dir}/600SemiBold/Poppins_600SemiBold.ttf)
foreach(font IN LISTS velor_font_sources)
    if(NOT EXISTS ${font})
        message(FATAL_ERROR "${font} is missing: run 'npm ci' in ${CMAKE_SOURCE_DIR} (./velor does it)")
    endif()
endforeach()

# The catalogue lists every output file; a change to it reconfigures.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${velor_artwork_tool}/catalogue.py)
execute_process(COMMAND ${VELOR_PYTHON} ${velor_artwork_tool}/catalogue.py
    OUTPUT_VARIABLE velor_picture_names RESULT_VARIABLE velor_catalogue_result)
if(NOT velor_catalogue_result EQUAL 0)
    message(FATAL_ERROR "tools/artwork/catalogue.py failed")
endif()
string(STRIP "${velor_picture_names}" velor_picture_names)
string(REPLACE "\n" ";" velor_picture_names "${velor_picture_names}")

set(velor_resource_files)
foreach(name IN LISTS velor_picture_names ITEMS poppins_regular.ttf poppins_medium.ttf poppins_semibold.ttf)
    list(APPEND velor_resource_files ${velor_artwork_dir}/${name})
endforeach()

# The binary-data step checks at configure time that its inputs exist; empty stand-ins satisfy
# it on a clean build, and the drawing step below replaces them before anything reads them.
file(MAKE_DIRECTORY ${velor_artwork_dir})
foreach(file IN LISTS velor_resource_files)
    if(NOT EXISTS ${file})
        file(TOUCH ${file})
    endif()
endforeach()

file(GLOB velor_artwork_sources CONFIGURE_DEPENDS ${velor_artwork_tool}/*.py)
set(velor_artwork_stamp ${velor_artwork_dir}/artwork.stamp)
add_custom_command(OUTPUT ${velor_artwork_stamp}
    BYPRODUCTS ${velor_resource_files}
    COMMAND ${VELOR_PYTHON} ${velor_artwork_tool}/generate.py --fonts ${velor_fonts_dir} --out ${velor_artwork_dir}
    COMMAND ${CMAKE_COMMAND} -E touch ${velor_artwork_stamp}
    DEPENDS ${velor_artwork_sources} ${velor_font_sources}
    COMMENT "Drawing the skins' pictures"
    VERBATIM)

juce_add_binary_data(resources NAMESPACE BinaryData HEADER_NAME BinaryData.h SOURCES ${velor_resource_files})
# juceaide's step only watches its list of inputs; make it wait for (and follow) the drawing.
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_resources/JuceLibraryCode/BinaryData1.cpp
    APPEND DEPENDS ${velor_artwork_stamp})
target_link_libraries(VELOR PRIVATE resources)

# The font licence ships beside the plug-in binary: in the VST3 bundle's Resources folder, in the
# LV2 bundle and next to the standalone application.
set(velor_font_licence ${velor_fonts_dir}/LICENSE_FONT)
if(TARGET VELOR_VST3)
    add_custom_command(TARGET VELOR_VST3 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:VELOR_VST3>/../Resources/Licences"
        COMMAND ${CMAKE_COMMAND} -E copy ${velor_font_licence}
            "$<TARGET_FILE_DIR:VELOR_VST3>/../Resources/Licences/Poppins-OFL.txt"
        VERBATIM)
endif()
foreach(target VELOR_LV2 VELOR_Standalone)
    if(TARGET ${target})
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -E make_directory "$<TARGET_FILE_DIR:${target}>/Licences"
            COMMAND ${CMAKE_COMMAND} -E copy ${velor_font_licence}
                "$<TARGET_FILE_DIR:${target}>/Licences/Poppins-OFL.txt"
            VERBATIM)
    endif()
endforeach()

# Review pictures, not part of the default build:
#   cmake --build <build> --target contact_sheet
# writes <build>/artwork-review/contact-sheet.png and the preview-*.png files.
add_custom_target(contact_sheet
    COMMAND ${VELOR_PYTHON} ${velor_artwork_tool}/contact_sheet.py --art ${velor_artwork_dir}
        --out ${CMAKE_BINARY_DIR}/artwork-review
    DEPENDS ${velor_artwork_stamp}
    COMMENT "Rendering the contact sheet and skin previews into ${CMAKE_BINARY_DIR}/artwork-review"
    VERBATIM)

# The standalone app's desktop icon, drawn by the same tool; the installer puts it in the icon theme.
set(velor_icon_dir ${CMAKE_BINARY_DIR}/desktop/icons)
set(velor_icon_sizes 48 128 256 512)
set(velor_icons)
foreach(size IN LISTS velor_icon_sizes)
    list(APPEND velor_icons ${velor_icon_dir}/${size}x${size}/velor.png)
endforeach()
add_custom_command(OUTPUT ${velor_icons}
    COMMAND ${VELOR_PYTHON} ${velor_artwork_tool}/generate.py --icons ${velor_icon_dir} --icon-sizes ${velor_icon_sizes}
    DEPENDS ${velor_artwork_sources}
    COMMENT "Drawing the app icon"
    VERBATIM)
add_custom_target(desktop_icons ALL DEPENDS ${velor_icons})
