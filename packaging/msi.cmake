# Run by cpack after each package: after the ZIP, whose staged files (the program, signed when
# configured, and README.txt) are the MSI's too, makes the Windows Installer package beside the
# ZIP with packaging/build_msi.py, then signs it like the other packages.
if(NOT CPACK_GENERATOR STREQUAL "ZIP")
    return()
endif()
set(source_top "${CPACK_SOURCE_TOP}")
include("${CMAKE_CURRENT_LIST_DIR}/source-date.cmake")

# The entry's help link is the home page.
include("${CMAKE_CURRENT_LIST_DIR}/release-addresses.cmake")

set(msi "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}.msi")
file(REMOVE "${msi}")
execute_process(
    COMMAND "${CPACK_RELEASE_PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/build_msi.py"
            --staged "${CPACK_TEMPORARY_DIRECTORY}" --icon "${CPACK_NSIS_MUI_ICON}"
            --version "${CPACK_PACKAGE_VERSION}" --epoch "${epoch}" --help-link "${homepage}"
            --out "${msi}.part"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${msi}.part")
    message(FATAL_ERROR "Building the MSI failed (${status})")
endif()
if(CPACK_SIGNING_CONFIG)
    include("${CMAKE_CURRENT_LIST_DIR}/sign.cmake")
    sign_file("${msi}.part" "${CPACK_SIGNING_CONFIG}")
endif()
# Renamed only when finished: a failure leaves no MSI that looks complete.
file(RENAME "${msi}.part" "${msi}")
message(STATUS "- package: ${msi} generated.")
