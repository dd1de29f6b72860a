# The update check's build settings, the signature library and the maker's release-signing tool.
#
# The three settings are checked here, so that a build with a malformed key or prefix fails at
# configure time instead of producing a plug-in that rejects every answer. They are handed only
# to the checker's source file: changing them recompiles one file, not the framework.

set(VELOR_UPDATE_SERVER "" CACHE STRING
    "Base address of the update server, https:// and without a trailing slash; empty switches the update check off")
set(VELOR_UPDATE_PREFIX "VELOR-UPDATES-v1|" CACHE STRING
    "Text the server signs in front of each answer: 17 printable ASCII characters ending in |")
set(VELOR_UPDATE_PUBLIC_KEY "" CACHE STRING
    "The maker's Ed25519 public key as 64 hexadecimal digits (printed by velor-sign keygen)")

if(NOT VELOR_UPDATE_SERVER STREQUAL "")
    if(NOT VELOR_UPDATE_SERVER MATCHES "^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~/%-]*)?$")
        message(FATAL_ERROR
            "VELOR_UPDATE_SERVER must be an https:// address made of letters, digits and . - _ ~ / % "
            "(for example https://updates.example.com), got '${VELOR_UPDATE_SERVER}'")
    endif()
    if(VELOR_UPDATE_SERVER MATCHES "/$")
        message(FATAL_ERROR "VELOR_UPDATE_SERVER must not end with '/': the checker appends /api/version itself")
    endif()
    if(VELOR_UPDATE_PUBLIC_KEY STREQUAL "")
        message(FATAL_ERROR
            "VELOR_UPDATE_SERVER is set but VELOR_UPDATE_PUBLIC_KEY is empty: every answer would be refused. "
            "Create a key with 'velor-sign keygen KEYFILE' and pass the printed public key.")
    endif()
endif()

# The prefix goes into a compile definition, so it keeps to characters that every generator
# passes through unchanged (a "#" or ";" would be dropped or split on the way).
string(LENGTH "${VELOR_UPDATE_PREFIX}" velor_prefix_length)
if(NOT velor_prefix_length EQUAL 17
   OR NOT VELOR_UPDATE_PREFIX MATCHES "^[A-Za-z0-9 _.:+=/@!,|-]*[|]$")
    message(FATAL_ERROR
        "VELOR_UPDATE_PREFIX must be exactly 17 characters ending in '|', made of letters, digits, "
        "spaces and _ . : + = / @ ! , | -; got '${VELOR_UPDATE_PREFIX}' (${velor_prefix_length} characters)")
endif()

if(NOT VELOR_UPDATE_PUBLIC_KEY STREQUAL "" AND NOT VELOR_UPDATE_PUBLIC_KEY MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "VELOR_UPDATE_PUBLIC_KEY must be written in hexadecimal digits only (0-9, a-f)")
endif()
string(LENGTH "${VELOR_UPDATE_PUBLIC_KEY}" velor_key_length)
if(NOT velor_key_length EQUAL 0 AND NOT velor_key_length EQUAL 64)
    message(FATAL_ERROR
        "VELOR_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits (32 bytes), got ${velor_key_length}")
endif()

# libsodium from the system, linked statically so the plug-in needs nothing installed beside it.
find_path(VELOR_SODIUM_INCLUDE_DIR sodium.h)
find_library(VELOR_SODIUM_STATIC_LIBRARY NAMES libsodium.a)
if(NOT VELOR_SODIUM_INCLUDE_DIR OR NOT VELOR_SODIUM_STATIC_LIBRARY)
    message(FATAL_ERROR "libsodium's header and static library are missing: install libsodium-dev")
endif()
add_library(velor_sodium STATIC IMPORTED)
set_target_properties(velor_sodium PROPERTIES
    IMPORTED_LOCATION "${VELOR_SODIUM_STATIC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${VELOR_SODIUM_INCLUDE_DIR}")

target_link_libraries(VELOR PRIVATE velor_sodium)
# Keep the library's symbols inside each plug-in module, away from a host's own copy (the
# static library is not position-independent, so its symbols must not be exported either).
foreach(module VELOR_VST3 VELOR_LV2)
    if(TARGET ${module} AND NOT WIN32)
        target_link_options(${module} PRIVATE "LINKER:--exclude-libs,libsodium.a")
    endif()
endforeach()

# The request goes through libcurl on every system: Linux links the system's library (the
# framework's NEEDS_CURL), Windows the static one cross-built from Debian's source
# (tools/windows/cross-deps.sh) into each program and module. That build's own package file
# brings what a static libcurl needs: CURL_STATICLIB (else the header declares the functions as
# imported from a DLL) and the system libraries it calls.
if(WIN32)
    find_package(CURL CONFIG REQUIRED)
    target_link_libraries(VELOR PRIVATE CURL::libcurl)
endif()

set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/update/UpdateChecker.cpp PROPERTIES
    COMPILE_DEFINITIONS
        "VELOR_UPDATE_SERVER=\"${VELOR_UPDATE_SERVER}\";VELOR_UPDATE_PREFIX=\"${VELOR_UPDATE_PREFIX}\";VELOR_UPDATE_PUBLIC_KEY=\"${VELOR_UPDATE_PUBLIC_KEY}\"")

# The maker's signing tool: plain C++ and libsodium, no framework. Releases are signed on Linux.
if(WIN32)
    return()
endif()
file(GLOB velor_sign_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/sign/*.cpp)
add_executable(velor-sign ${velor_sign_sources} ${CMAKE_CURRENT_SOURCE_DIR}/update/ReleaseFields.cpp)
target_include_directories(velor-sign PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/update)
target_compile_options(velor-sign PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
target_compile_definitions(velor-sign PRIVATE "VELOR_UPDATE_PREFIX=\"${VELOR_UPDATE_PREFIX}\"")
target_link_libraries(velor-sign PRIVATE velor_sodium)

# The tests find the tool and the published signature vectors by path; their target is defined
# after this file is included, so this runs once the whole project is read.
function(velor_wire_update_tests)
    if(TARGET update_tests)
        # Name lookups of *.invalid hang there for 20 s, so the tests can show that neither the
        # time limit nor closing the plug-in waits for a lookup that hangs.
        add_library(hung_lookup SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/HungLookup.c)
        target_link_libraries(hung_lookup PRIVATE ${CMAKE_DL_LIBS})
        set_tests_properties(update_tests PROPERTIES ENVIRONMENT "LD_PRELOAD=$<TARGET_FILE:hung_lookup>")
        add_dependencies(update_tests velor-sign hung_lookup)
        target_compile_definitions(update_tests PRIVATE
            "VELOR_SIGN_PATH=\"$<TARGET_FILE:velor-sign>\""
            "VELOR_ED25519_VECTORS=\"/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/Ed25519/sign.input\"")
    endif()
endfunction()
cmake_language(DEFER CALL velor_wire_update_tests)
