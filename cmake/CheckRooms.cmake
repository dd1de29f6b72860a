# Checks that the source rooms include each other in one direction only: run as
#   cmake -DSOURCE_DIR=<project> -P cmake/CheckRooms.cmake
# A room's files may include headers of the rooms listed for it and of no other room; headers
# that no room holds (the framework's, the standard library's, generated ones) are not checked.
# The plug-in's window (editor) is made through a factory, so no other room includes it.

cmake_minimum_required(VERSION 3.22)

set(rooms engine platform update look processor editor)
set(allowed_engine)
set(allowed_platform)
set(allowed_update platform)
set(allowed_look update platform)
set(allowed_processor engine update platform)
set(allowed_editor processor look update platform)

# Which room holds each header.
foreach(room IN LISTS rooms)
    file(GLOB headers RELATIVE ${SOURCE_DIR}/${room} ${SOURCE_DIR}/${room}/*.h)
    foreach(header IN LISTS headers)
        set(room_of_${header} ${room})
    endforeach()
endforeach()

set(faults)
foreach(room IN LISTS rooms)
    file(GLOB sources ${SOURCE_DIR}/${room}/*.h ${SOURCE_DIR}/${room}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
            get_filename_component(name "${included}" NAME)
            if(NOT DEFINED room_of_${name})
                continue()
            endif()
            set(target_room ${room_of_${name}})
            if(NOT target_room STREQUAL room AND NOT target_room IN_LIST allowed_${room})
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
                list(APPEND faults "${shown} includes ${included} from ${target_room}/")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n  " listed)
    message(FATAL_ERROR "Includes against the rooms' one-way order:\n  ${listed}")
endif()
message(STATUS "The rooms include each other one way only")
