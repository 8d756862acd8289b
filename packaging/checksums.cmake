# Run by cpack after each package, after the step that makes it reproducible: once the last
# package is made, writes SHA256SUMS beside the packages (sha256sum's format, names only), so
# that `sha256sum -c SHA256SUMS` checks a download; then, where an OpenPGP key is configured,
# its armored detached signature SHA256SUMS.asc, last.
include("${CMAKE_CURRENT_LIST_DIR}/release-packages.cmake")
if(NOT release_done)
    return()
endif()
set(sums "")
foreach(package IN LISTS release_packages)
    file(SHA256 "${package}" sum)
    get_filename_component(name "${package}" NAME)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
# Written beside, then renamed: a reader never sees half a file.
set(sums_file "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
file(REMOVE "${sums_file}.asc")
file(WRITE "${sums_file}.part" "${sums}")
file(RENAME "${sums_file}.part" "${sums_file}")

if(CPACK_OPENPGP_CONFIG)
    include("${CMAKE_CURRENT_LIST_DIR}/openpgp.cmake")
    execute_process(COMMAND ${openpgp_sign} detach-sign "${sums_file}" "${sums_file}.asc"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        # Unsigned sums must not pass for a finished signed release.
        file(REMOVE "${sums_file}")
        message(FATAL_ERROR "Signing SHA256SUMS failed (SHA256SUMS removed)")
    endif()
    message(STATUS "Signed SHA256SUMS: SHA256SUMS.asc")
endif()
