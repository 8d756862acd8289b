# Run by cpack after the Debian package is made reproducible: where an apt repository folder is
# configured (VEVEDOZADUZUD_APT_REPOSITORY), adds this release's .deb to it and signs its new
# indexes with the OpenPGP release key (packaging/linux/apt-repository.sh).
if(CPACK_APT_REPOSITORY STREQUAL "")
    return()
endif()
include("${CMAKE_CURRENT_LIST_DIR}/../release-packages.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/../openpgp.cmake")
list(POP_FRONT openpgp_sign sign_script)
set(url)
if(NOT CPACK_APT_URL STREQUAL "")
    set(url --url "${CPACK_APT_URL}")
endif()
execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/apt-repository.sh" "${CPACK_APT_REPOSITORY}" ${url}
                        ${openpgp_sign} -- ${release_packages}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Adding the package to the apt repository ${CPACK_APT_REPOSITORY} failed")
endif()
