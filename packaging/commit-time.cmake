# Sets `epoch` to the time of the packaged commit (or SOURCE_DATE_EPOCH), in seconds: the one
# file time of a package's contents. Expects CPACK_SOURCE_TOP, the source folder.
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
