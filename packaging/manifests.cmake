# Run by cpack after each package: after the last one, writes the release's winget and Scoop
# manifests into manifests/ beside the packages, from the packages themselves.
include("${CMAKE_CURRENT_LIST_DIR}/release-packages.cmake")
if(NOT release_done)
    return()
endif()
# Manifests of an earlier build name packages that are being replaced: they go in any case.
file(REMOVE_RECURSE "${CPACK_PACKAGE_DIRECTORY}/manifests")
include("${CMAKE_CURRENT_LIST_DIR}/release-addresses.cmake")
if(url STREQUAL "")
    message(STATUS "No winget or Scoop manifests: VEVEDOZADUZUD_RELEASE_URL is not set")
    return()
endif()
# Both package managers want a page that names the project and where its downloads are.
if(homepage STREQUAL "")
    message(STATUS "No winget or Scoop manifests: VEVEDOZADUZUD_HOMEPAGE_URL is not set "
                   "(the project's home page, https, which both manifests require)")
    return()
endif()

# The release's packages, as packaging.cmake, per-generator.cmake and msi.cmake name them.
if(release_missing)
    list(GET release_missing 0 file)
    message(FATAL_ERROR "No manifests: ${file} is missing (build every package: cpack without -G)")
endif()
list(GET release_packages 0 zip)
list(GET release_packages 1 installer)
list(GET release_packages 2 msi)

execute_process(
    COMMAND "${CPACK_RELEASE_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/release_manifests.py"
            --release-url "${url}" --version "${CPACK_PACKAGE_VERSION}"
            --zip "${zip}" --installer "${installer}" --msi "${msi}"
            --changelog "${CPACK_RELEASE_CHANGELOG}" --installer-texts "${CPACK_NSIS_OWN_TEXTS}"
            --identifier "${CPACK_RELEASE_IDENTIFIER}" --package-name "${CPACK_PACKAGE_NAME}"
            --program "${CPACK_PACKAGE_NAME}.exe" --product-code "${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}"
            --summary-en "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" --summary-pl "${CPACK_RELEASE_SUMMARY_PL}"
            --homepage "${homepage}" --out "${CPACK_PACKAGE_DIRECTORY}/manifests"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Writing the manifests failed (${status})")
endif()
