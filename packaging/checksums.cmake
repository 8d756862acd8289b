# Run by cpack after each package, after the step that makes it reproducible: once the last
# package is made, writes SHA256SUMS beside the packages (sha256sum's format, names only), so
# that `sha256sum -c SHA256SUMS` checks a download.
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
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS.part" "${sums}")
file(RENAME "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS.part" "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
