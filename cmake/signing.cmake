# Release signing, off unless configured: checks the signing identities once, at configure time,
# and writes what the signing steps need into the build tree: the OpenPGP release key (for
# SHA256SUMS.asc and the apt repository) on every platform, Authenticode for the Windows
# packages. The password, PIN or passphrase stays in its file; only that file's path is kept here.
set(signing_settings
    VEVEDOZADUZUD_OPENPGP_KEY        "OpenPGP release key: armored secret key file, or a fingerprint in GNUPGHOME"
    VEVEDOZADUZUD_SIGN_PASSWORD_FILE "file holding the key's password or passphrase, or the token's PIN")
if(NOT WIN32)
    list(APPEND signing_settings
        VEVEDOZADUZUD_APT_REPOSITORY     "the apt repository's folder, to which the release adds its .deb"
        VEVEDOZADUZUD_APT_URL            "the address where that folder is published, for its .sources file")
else()
    list(APPEND signing_settings
        VEVEDOZADUZUD_SIGN_KEY           "PEM key file, PKCS#12 file or PKCS#11 URI (pkcs11:...)"
        VEVEDOZADUZUD_SIGN_CERTS         "PEM certificate and its chain (not needed with PKCS#12)"
        VEVEDOZADUZUD_SIGN_PKCS11_MODULE "the token's PKCS#11 module, for a pkcs11: key"
        VEVEDOZADUZUD_TIMESTAMP_URLS     "RFC 3161 timestamp servers, separated by ';', tried in turn")
endif()
# Each setting also comes from the environment variable of the same name, when the cache holds
# none; a value from the environment is not kept in the cache.
while(signing_settings)
    list(POP_FRONT signing_settings name help)
    set(${name} "" CACHE STRING "${help}")
    if("${${name}}" STREQUAL "" AND DEFINED ENV{${name}})
        set(${name} "$ENV{${name}}")
    endif()
endwhile()
option(VEVEDOZADUZUD_REQUIRE_SIGNATURE "Fail unless the release can be signed" OFF)
if("$ENV{VEVEDOZADUZUD_REQUIRE_SIGNATURE}")
    set(VEVEDOZADUZUD_REQUIRE_SIGNATURE ON)
endif()

# Everything the signing identities lack, named in one message at the end.
set(missing)
set(VEVEDOZADUZUD_SIGNING_CONFIG "")
if(NOT VEVEDOZADUZUD_SIGN_PASSWORD_FILE STREQUAL "" AND NOT EXISTS "${VEVEDOZADUZUD_SIGN_PASSWORD_FILE}")
    list(APPEND missing "the password file '${VEVEDOZADUZUD_SIGN_PASSWORD_FILE}' (VEVEDOZADUZUD_SIGN_PASSWORD_FILE)")
endif()

# The OpenPGP release key: an armored secret key file, or the fingerprint of a secret key in the
# GnuPG home of GNUPGHOME (gpg's default without it).
set(VEVEDOZADUZUD_OPENPGP_CONFIG "")
set(openpgp_key "${VEVEDOZADUZUD_OPENPGP_KEY}")
set(gnupg_home "$ENV{GNUPGHOME}")
if(gnupg_home STREQUAL "")
    set(gnupg_home "~/.gnupg")
endif()
string(REPLACE " " "" openpgp_fingerprint "${openpgp_key}")
if(openpgp_key STREQUAL "" AND NOT VEVEDOZADUZUD_REQUIRE_SIGNATURE)
    message(STATUS "SHA256SUMS will have no OpenPGP signature (VEVEDOZADUZUD_OPENPGP_KEY is not set)")
else()
    find_program(GPG gpg)
    if(NOT GPG)
        list(APPEND missing "gpg (scripts/install-deps.sh apt)")
    endif()
    if(openpgp_key STREQUAL "")
        list(APPEND missing "an OpenPGP release key (VEVEDOZADUZUD_OPENPGP_KEY)")
    elseif(EXISTS "${openpgp_key}" AND NOT IS_DIRECTORY "${openpgp_key}")
        file(STRINGS "${openpgp_key}" armored LIMIT_COUNT 1 REGEX "^-----BEGIN PGP PRIVATE KEY BLOCK-----")
        if(NOT armored)
            list(APPEND missing "an armored secret key in '${openpgp_key}' (VEVEDOZADUZUD_OPENPGP_KEY)")
        endif()
    elseif(openpgp_fingerprint MATCHES "^(0x)?[0-9A-Fa-f]+$" AND GPG)
        execute_process(COMMAND "${GPG}" --batch --with-colons --list-secret-keys "${openpgp_fingerprint}"
                        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
        if(NOT status EQUAL 0)
            list(APPEND missing "the secret key ${openpgp_key} in the GnuPG home ${gnupg_home} (VEVEDOZADUZUD_OPENPGP_KEY)")
        endif()
        set(openpgp_key "${openpgp_fingerprint}")
    else()
        list(APPEND missing "the key file or fingerprint '${openpgp_key}' (VEVEDOZADUZUD_OPENPGP_KEY)")
    endif()
    set(VEVEDOZADUZUD_OPENPGP_CONFIG "${PROJECT_BINARY_DIR}/signing/openpgp.cmake")
endif()

# Written for the steps that sign with it (packaging/openpgp-sign.sh); the release's time is the
# commit's, so two runs give the same signatures.
if(VEVEDOZADUZUD_OPENPGP_CONFIG)
    set(gnupg_home_env "$ENV{GNUPGHOME}")
    file(CONFIGURE OUTPUT "${VEVEDOZADUZUD_OPENPGP_CONFIG}" @ONLY CONTENT [[
# Written by the configure step: the OpenPGP release key.
set(OPENPGP_KEY "@openpgp_key@")
set(OPENPGP_GNUPGHOME "@gnupg_home_env@")
set(OPENPGP_PASSWORD_FILE "@VEVEDOZADUZUD_SIGN_PASSWORD_FILE@")
set(OPENPGP_SIGN "@PROJECT_SOURCE_DIR@/packaging/openpgp-sign.sh")
set(OPENPGP_SOURCE_TOP "@PROJECT_SOURCE_DIR@")
]])
endif()

if(NOT WIN32 OR (VEVEDOZADUZUD_SIGN_KEY STREQUAL "" AND NOT VEVEDOZADUZUD_REQUIRE_SIGNATURE))
    if(missing)
        list(JOIN missing "; " missing)
        message(FATAL_ERROR "Cannot sign the release packages: missing ${missing}.")
    endif()
    if(WIN32)
        message(STATUS "Release packages will be unsigned (VEVEDOZADUZUD_SIGN_KEY is not set)")
    endif()
    if(VEVEDOZADUZUD_OPENPGP_CONFIG)
        message(STATUS "SHA256SUMS will be signed with the OpenPGP key ${VEVEDOZADUZUD_OPENPGP_KEY}")
    endif()
    return()
endif()

# Authenticode: everything the identity lacks joins the list.
set(key "${VEVEDOZADUZUD_SIGN_KEY}")
set(needs_certs ON)
if(key STREQUAL "")
    list(APPEND missing "a signing key (VEVEDOZADUZUD_SIGN_KEY)")
elseif(key MATCHES "^pkcs11:")
    if(NOT EXISTS "${VEVEDOZADUZUD_SIGN_PKCS11_MODULE}")
        list(APPEND missing "the token's PKCS#11 module (VEVEDOZADUZUD_SIGN_PKCS11_MODULE: '${VEVEDOZADUZUD_SIGN_PKCS11_MODULE}')")
    endif()
elseif(NOT EXISTS "${key}")
    list(APPEND missing "the key file '${key}' (VEVEDOZADUZUD_SIGN_KEY)")
elseif(key MATCHES "\\.(p12|pfx)$")
    set(needs_certs OFF)
endif()
if(needs_certs AND NOT EXISTS "${VEVEDOZADUZUD_SIGN_CERTS}")
    list(APPEND missing "the certificate chain (VEVEDOZADUZUD_SIGN_CERTS: '${VEVEDOZADUZUD_SIGN_CERTS}')")
endif()
find_program(OSSLSIGNCODE osslsigncode)
if(NOT OSSLSIGNCODE)
    list(APPEND missing "osslsigncode (scripts/install-deps.sh signing)")
endif()
if(missing)
    list(JOIN missing "; " missing)
    message(FATAL_ERROR "Cannot sign the release packages: missing ${missing}.")
endif()

set(VEVEDOZADUZUD_SIGNING_CONFIG "${PROJECT_BINARY_DIR}/signing/config.cmake")
file(CONFIGURE OUTPUT "${VEVEDOZADUZUD_SIGNING_CONFIG}" @ONLY CONTENT [[
# Written by the configure step: how the release packages are signed.
set(SIGN_OSSLSIGNCODE "@OSSLSIGNCODE@")
set(SIGN_KEY "@VEVEDOZADUZUD_SIGN_KEY@")
set(SIGN_CERTS "@VEVEDOZADUZUD_SIGN_CERTS@")
set(SIGN_PKCS11_MODULE "@VEVEDOZADUZUD_SIGN_PKCS11_MODULE@")
set(SIGN_PASSWORD_FILE "@VEVEDOZADUZUD_SIGN_PASSWORD_FILE@")
set(SIGN_TIMESTAMP_URLS "@VEVEDOZADUZUD_TIMESTAMP_URLS@")
set(SIGN_DESCRIPTION "@PROJECT_NAME@")
set(SIGN_SOURCE_TOP "@PROJECT_SOURCE_DIR@")
]])
message(STATUS "Release packages will be signed with ${VEVEDOZADUZUD_SIGN_KEY}")
if(VEVEDOZADUZUD_OPENPGP_CONFIG)
    message(STATUS "SHA256SUMS will be signed with the OpenPGP key ${VEVEDOZADUZUD_OPENPGP_KEY}")
endif()
