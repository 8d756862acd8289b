# Run by cpack after each package: after the last one, writes the release's winget and Scoop
# manifests into manifests/ beside the packages, from the packages themselves.
list(GET CPACK_RELEASE_GENERATORS -1 last)
if(NOT CPACK_GENERATOR STREQUAL last)
    return()
endif()
# Manifests of an earlier build name packages that are being replaced: they go in any case.
file(REMOVE_RECURSE "${CPACK_PACKAGE_DIRECTORY}/manifests")
set(url "${CPACK_RELEASE_URL}")
if(NOT "$ENV{VEVEDOZADUZUD_RELEASE_URL}" STREQUAL "")
    set(url "$ENV{VEVEDOZADUZUD_RELEASE_URL}")
endif()
if(url STREQUAL "")
    message(STATUS "No winget or Scoop manifests: VEVEDOZADUZUD_RELEASE_URL is not set")
    return()
endif()

# The release's two packages, named as packaging.cmake and per-generator.cmake name them. This
# generator's package is still in cpack's staging folder (it is copied out after these scripts),
# the earlier generators' are already in the package folder.
set(name "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
set(packages)
foreach(file "${name}.zip" "${name}-setup.exe")
    set(found "${CPACK_PACKAGE_DIRECTORY}/${file}")
    foreach(built IN LISTS CPACK_PACKAGE_FILES)
        get_filename_component(built_name "${built}" NAME)
        if(built_name STREQUAL file)
            set(found "${built}")
        endif()
    endforeach()
    if(NOT EXISTS "${found}")
        message(FATAL_ERROR "No manifests: ${file} is missing (build both packages: cpack without -G)")
    endif()
    list(APPEND packages "${found}")
endforeach()
list(GET packages 0 zip)
list(GET packages 1 installer)

execute_process(
    COMMAND "${CPACK_RELEASE_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/release_manifests.py"
            --release-url "${url}" --version "${CPACK_PACKAGE_VERSION}"
            --zip "${zip}" --installer "${installer}"
            --changelog "${CPACK_RELEASE_CHANGELOG}" --installer-texts "${CPACK_NSIS_OWN_TEXTS}"
            --identifier "${CPACK_RELEASE_IDENTIFIER}" --package-name "${CPACK_PACKAGE_NAME}"
            --program "${CPACK_PACKAGE_NAME}.exe" --product-code "${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}"
            --summary-en "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" --summary-pl "${CPACK_RELEASE_SUMMARY_PL}"
            --homepage "${CPACK_RELEASE_HOMEPAGE}" --out "${CPACK_PACKAGE_DIRECTORY}/manifests"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Writing the manifests failed (${status})")
endif()
