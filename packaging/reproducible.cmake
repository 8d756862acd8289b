# Run by cpack after each package: gives the ZIP's entries one time, the commit's, and drops
# its per-build fields, so that two builds of one commit give the same bytes. The installer
# needs no such step (its script saves no file times).
set(source_top "${CPACK_SOURCE_TOP}")
include("${CMAKE_CURRENT_LIST_DIR}/source-date.cmake")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        execute_process(COMMAND strip-nondeterminism --type zip --timestamp ${epoch} ${package}
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip-nondeterminism failed on ${package} (is it installed?)")
        endif()
    endif()
endforeach()
