# Run by cpack for each package after staging its files, before packing them: removes what an
# earlier run left under the same names, so that a failure leaves nothing finished-looking, and
# signs the staged program when the build is configured to sign.
set(dir "${CPACK_PACKAGE_DIRECTORY}")
if(CPACK_GENERATOR STREQUAL "ZIP")
    set(stale "${dir}/${CPACK_PACKAGE_FILE_NAME}.zip")
else()
    set(stale "${dir}/${CPACK_PACKAGE_FILE_NAME}.exe")
endif()
# The first package of a run also takes the others' old copies: if it fails, none is left.
list(GET CPACK_RELEASE_GENERATORS 0 first)
if(CPACK_GENERATOR STREQUAL first)
    set(base "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
    list(APPEND stale "${dir}/${base}.zip" "${dir}/${base}-setup.exe" "${dir}/${base}.msi")
endif()
file(REMOVE ${stale} "${dir}/SHA256SUMS" "${dir}/SHA256SUMS.asc")

if(CPACK_SIGNING_CONFIG)
    include("${CMAKE_CURRENT_LIST_DIR}/sign.cmake")
    sign_file("${CPACK_TEMPORARY_DIRECTORY}/${CPACK_PACKAGE_NAME}.exe" "${CPACK_SIGNING_CONFIG}")
endif()
