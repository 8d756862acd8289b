# The time every release package carries: SOURCE_DATE_EPOCH, else the time of the commit that
# `source_top` holds. Sets `epoch` (seconds since 1970) for the script that includes this.
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    execute_process(
        COMMAND git -c "safe.directory=${source_top}" -C "${source_top}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        set(epoch "")
    endif()
endif()
if(epoch STREQUAL "")
    # Not a git checkout: a source archive made by git gives its files the commit's time.
    file(TIMESTAMP "${source_top}/CMakeLists.txt" epoch "%s" UTC)
endif()
