# Checks that every file the resource script names is an input of its object in the build
# graph, so that editing the icon or the manifest rebuilds the executable.
# cmake -DRC_SCRIPT=... -DOBJECT=... -DBUILD_DIR=... -DNINJA=... -P resource_inputs.cmake
execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t query ${OBJECT}
                OUTPUT_VARIABLE graph RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ninja -t query ${OBJECT} failed (${status}):\n${graph}")
endif()
# ninja lists the object's inputs, then what uses it: only the inputs count.
string(REGEX REPLACE "\n  outputs:.*" "" inputs "${graph}")

get_filename_component(rc_dir ${RC_SCRIPT} DIRECTORY)
# A resource statement ends with the quoted name of its file; comment lines are skipped.
file(STRINGS ${RC_SCRIPT} statements REGEX "^[^/].*\"[^\"]+\"[ \t]*$")
if(NOT statements)
    message(FATAL_ERROR "no file named in ${RC_SCRIPT}")
endif()
set(missing)
foreach(statement IN LISTS statements)
    string(REGEX MATCH "\"([^\"]+)\"[ \t]*$" _ "${statement}")
    get_filename_component(file "${CMAKE_MATCH_1}" ABSOLUTE BASE_DIR ${rc_dir})
    string(FIND "${inputs}" "${file}\n" at)
    if(at EQUAL -1)
        list(APPEND missing ${file})
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "not inputs of ${OBJECT} (editing them would rebuild nothing): ${missing}\n"
                        "ninja's inputs:\n${inputs}")
endif()
message(STATUS "${OBJECT} depends on every file that ${RC_SCRIPT} names")
