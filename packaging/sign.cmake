# Signs one file of a release with Authenticode (SHA-256), at the commit's time, as the build
# was configured to. Included by the CPack step that signs the staged program; run on its own
# (cmake -DCONFIG=<build>/signing/config.cmake -DFILE=<file> -P sign.cmake) by makensis for the
# installer and its uninstaller. The password or PIN is read by osslsigncode from its file.
# A failed signing removes the file, so that nothing unsigned looks finished.

function(sign_file file config)
    include("${config}")
    set(source_top "${SIGN_SOURCE_TOP}")
    include("${CMAKE_CURRENT_FUNCTION_LIST_DIR}/source-date.cmake")

    set(args sign -h sha256 -n "${SIGN_DESCRIPTION}" -time ${epoch})
    if(SIGN_KEY MATCHES "^pkcs11:")
        # The URI's attributes are separated by ';', which must not split it into a list.
        string(REPLACE ";" "\\;" uri "${SIGN_KEY}")
        list(APPEND args -pkcs11module "${SIGN_PKCS11_MODULE}" -certs "${SIGN_CERTS}" -key "${uri}")
    elseif(SIGN_KEY MATCHES "\\.(p12|pfx)$")
        list(APPEND args -pkcs12 "${SIGN_KEY}")
    else()
        list(APPEND args -certs "${SIGN_CERTS}" -key "${SIGN_KEY}")
    endif()
    if(NOT SIGN_PASSWORD_FILE STREQUAL "")
        list(APPEND args -readpass "${SIGN_PASSWORD_FILE}")
    endif()

    # Timestamp servers are tried in turn; without any, one attempt without a timestamp.
    set(servers "${SIGN_TIMESTAMP_URLS}")
    if(servers STREQUAL "")
        set(servers "no timestamp")
    endif()
    set(signed "${file}.signed")
    set(report "")
    foreach(server IN LISTS servers)
        set(timestamp)
        if(NOT server STREQUAL "no timestamp")
            set(timestamp -ts "${server}")
        endif()
        file(REMOVE "${signed}")
        execute_process(COMMAND "${SIGN_OSSLSIGNCODE}" ${args} ${timestamp} -in "${file}" -out "${signed}"
                        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(status EQUAL 0)
            file(RENAME "${signed}" "${file}")
            get_filename_component(name "${file}" NAME)
            message(STATUS "Signed ${name}")
            return()
        endif()
        string(APPEND report "\n${server}: ${output}")
    endforeach()
    file(REMOVE "${signed}" "${file}")
    message(FATAL_ERROR "Signing ${file} failed (file removed):${report}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    sign_file("${FILE}" "${CONFIG}")
endif()
