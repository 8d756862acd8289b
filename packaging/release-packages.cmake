# Included by the steps that cpack runs after each Windows package and that act once per
# release: `release_done` is true after the last generator; `release_packages` lists the ZIP, the
# installer and the MSI that exist, in that order, and `release_missing` the names of those that
# don't. The current generator's package is still where cpack made it (it is copied beside the
# others only after these steps); the earlier generators' and the MSI are already in the package
# folder. For the Debian package (one generator), `release_packages` is the .deb made in this run.
if(CPACK_GENERATOR STREQUAL "DEB")
    set(release_done TRUE)
    set(release_packages ${CPACK_PACKAGE_FILES})
    list(FILTER release_packages INCLUDE REGEX "\\.deb$")
    set(release_missing)
    return()
endif()
list(GET CPACK_RELEASE_GENERATORS -1 last_generator)
if(CPACK_GENERATOR STREQUAL last_generator)
    set(release_done TRUE)
else()
    set(release_done FALSE)
endif()

set(release_base "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
set(release_packages)
set(release_missing)
foreach(file "${release_base}.zip" "${release_base}-setup.exe" "${release_base}.msi")
    set(found "${CPACK_PACKAGE_DIRECTORY}/${file}")
    foreach(built IN LISTS CPACK_PACKAGE_FILES)
        get_filename_component(built_name "${built}" NAME)
        if(built_name STREQUAL file)
            set(found "${built}")
        endif()
    endforeach()
    if(EXISTS "${found}")
        list(APPEND release_packages "${found}")
    else()
        list(APPEND release_missing "${file}")
    endif()
endforeach()
