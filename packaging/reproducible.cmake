# Run by cpack after each package, so that two builds of one commit give the same bytes: gives
# the ZIP's entries one time, the commit's, and drops its per-build fields; gives the Debian
# package's members (whose contents packaging/linux/package-documents.cmake settled) the same
# time and Debian's modes whatever the umask. The installer needs no such step (its script saves
# no file times).
set(source_top "${CPACK_SOURCE_TOP}")
include("${CMAKE_CURRENT_LIST_DIR}/source-date.cmake")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.zip$")
        set(options --type zip)
    elseif(package MATCHES "\\.deb$")
        # A .deb is an ar archive; that normaliser is off unless asked for.
        set(options --type ar --normalizers +ar)
    else()
        continue()
    endif()
    execute_process(COMMAND strip-nondeterminism ${options} --timestamp ${epoch} ${package}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "strip-nondeterminism failed on ${package} (is it installed?)")
    endif()
endforeach()
