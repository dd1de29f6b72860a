# Copies framework sources and applies the project's patches to the copies.
#   cmake -DSOURCE_DIR=<modules> -DDEST_DIR=<copy> -DFILES=<a;b> -DPATCHES=<p;q> -DPATCH=<patch program> -P ApplyPatches.cmake
# The framework ships these files with CRLF line endings; the copies get LF, as the patches have.
# Any patch that does not apply exactly (no fuzz, not already applied) stops the build.

foreach(var SOURCE_DIR DEST_DIR FILES PATCHES PATCH)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ApplyPatches.cmake needs -D${var}=...")
    endif()
endforeach()

# Work in a scratch folder and publish only a fully patched set, so that a failed run never
# leaves copies behind that look up to date.
set(scratch "${DEST_DIR}.tmp")
file(REMOVE_RECURSE "${scratch}")

foreach(relative IN LISTS FILES)
    set(original "${SOURCE_DIR}/${relative}")
    if(NOT EXISTS "${original}")
        message(FATAL_ERROR "${original} is missing: the framework's layout changed; see patches/juce/README.md")
    endif()
    file(READ "${original}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${scratch}/${relative}" "${text}")
endforeach()

foreach(patch_file IN LISTS PATCHES)
    execute_process(
        COMMAND "${PATCH}" -p1 --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
                -d "${scratch}" -i "${patch_file}"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        file(REMOVE_RECURSE "${scratch}")
        message(FATAL_ERROR
            "${patch_file} no longer applies to the framework in ${SOURCE_DIR}:\n${output}\n"
            "Check whether the framework fixed the fault itself, then update or drop the patch "
            "(patches/juce/README.md).")
    endif()
endforeach()

file(REMOVE_RECURSE "${DEST_DIR}")
file(RENAME "${scratch}" "${DEST_DIR}")
