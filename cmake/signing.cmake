# Release signing, off unless configured: checks the signing identity once, at configure time,
# and writes what the signing step needs into the build tree. The password or PIN stays in its
# file; only that file's path is kept here.
set(signing_settings
    VEVEDOZADUZUD_SIGN_KEY           "PEM key file, PKCS#12 file or PKCS#11 URI (pkcs11:...)"
    VEVEDOZADUZUD_SIGN_CERTS         "PEM certificate and its chain (not needed with PKCS#12)"
    VEVEDOZADUZUD_SIGN_PKCS11_MODULE "the token's PKCS#11 module, for a pkcs11: key"
    VEVEDOZADUZUD_SIGN_PASSWORD_FILE "file holding the key's password or the token's PIN"
    VEVEDOZADUZUD_TIMESTAMP_URLS     "RFC 3161 timestamp servers, separated by ';', tried in turn")
# Each setting also comes from the environment variable of the same name, when the cache holds
# none; a value from the environment is not kept in the cache.
while(signing_settings)
    list(POP_FRONT signing_settings name help)
    set(${name} "" CACHE STRING "${help}")
    if("${${name}}" STREQUAL "" AND DEFINED ENV{${name}})
        set(${name} "$ENV{${name}}")
    endif()
endwhile()
option(VEVEDOZADUZUD_REQUIRE_SIGNATURE "Fail unless the release packages can be signed" OFF)
if("$ENV{VEVEDOZADUZUD_REQUIRE_SIGNATURE}")
    set(VEVEDOZADUZUD_REQUIRE_SIGNATURE ON)
endif()

set(VEVEDOZADUZUD_SIGNING_CONFIG "")
if(VEVEDOZADUZUD_SIGN_KEY STREQUAL "" AND NOT VEVEDOZADUZUD_REQUIRE_SIGNATURE)
    message(STATUS "Release packages will be unsigned (VEVEDOZADUZUD_SIGN_KEY is not set)")
    return()
endif()

# Everything a signing identity lacks, named in one message.
set(missing)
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
if(NOT VEVEDOZADUZUD_SIGN_PASSWORD_FILE STREQUAL "" AND NOT EXISTS "${VEVEDOZADUZUD_SIGN_PASSWORD_FILE}")
    list(APPEND missing "the password file '${VEVEDOZADUZUD_SIGN_PASSWORD_FILE}' (VEVEDOZADUZUD_SIGN_PASSWORD_FILE)")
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
