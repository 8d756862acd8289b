# Run by cpack after each package, after the step that makes it reproducible: once the last
# package is made, writes SHA256SUMS beside the packages (sha256sum's format, names only), so
# that `sha256sum -c SHA256SUMS` checks a download.
list(GET CPACK_RELEASE_GENERATORS -1 last)
if(NOT CPACK_GENERATOR STREQUAL last)
    return()
endif()
# The earlier packages are in place already; this one is still where cpack made it and is copied
# unchanged after this step.
set(base "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
file(GLOB packages "${CPACK_PACKAGE_DIRECTORY}/${base}.zip" "${CPACK_PACKAGE_DIRECTORY}/${base}-setup.exe")
set(sums "")
foreach(package IN LISTS packages CPACK_PACKAGE_FILES)
    file(SHA256 "${package}" sum)
    get_filename_component(name "${package}" NAME)
    string(APPEND sums "${sum}  ${name}\n")
endforeach()
# Written beside, then renamed: a reader never sees half a file.
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS.part" "${sums}")
file(RENAME "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS.part" "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS")
