# Included by the release steps that sign with the OpenPGP key: sets `openpgp_sign`, the command
# line of packaging/openpgp-sign.sh for the key configured (cmake/signing.cmake) at the release's
# time, to which the actions are appended.
include("${CPACK_OPENPGP_CONFIG}")
set(source_top "${OPENPGP_SOURCE_TOP}")
include("${CMAKE_CURRENT_LIST_DIR}/source-date.cmake")
set(openpgp_sign "${OPENPGP_SIGN}" --key "${OPENPGP_KEY}" --time "${epoch}")
if(NOT OPENPGP_PASSWORD_FILE STREQUAL "")
    list(APPEND openpgp_sign --password-file "${OPENPGP_PASSWORD_FILE}")
endif()
if(NOT OPENPGP_GNUPGHOME STREQUAL "")
    list(APPEND openpgp_sign --gnupghome "${OPENPGP_GNUPGHOME}")
endif()
