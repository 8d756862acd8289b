# Run by cpack after each package: gives the ZIP's entries one time, the commit's, and drops
# its per-build fields, so that two builds of one commit give the same bytes. The installer
# needs no such step (its script saves no file times).
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    execute_process(
        COMMAND git -c "safe.directory=${CPACK_SOURCE_TOP}" -C "${CPACK_SOURCE_TOP}"
                log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        set(epoch "")
    endif()
endif()
if(epoch STREQUAL "")
    # Not a git checkout: a source archive made by git gives its files the commit's time.
    file(TIMESTAMP "${CPACK_SOURCE_TOP}/CMakeLists.txt" epoch "%s" UTC)
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        execute_process(COMMAND strip-nondeterminism --type zip --timestamp ${epoch} ${package}
                        RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip-nondeterminism failed on ${package} (is it installed?)")
        endif()
    endif()
endforeach()
