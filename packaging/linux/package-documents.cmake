# Run by cpack before it packs the Debian package: adds the package's copyright file and
# changelog, gives every file Debian's permissions whatever the umask, and hands CPack the
# commit's time, so that two builds of one commit give the same bytes. An earlier run's
# checksums go first: if this run fails, none are left to vouch for an old package.
file(REMOVE "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS" "${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS.asc")
set(source_top "${CPACK_SOURCE_TOP}")
include(${CMAKE_CURRENT_LIST_DIR}/../source-date.cmake)

set(root "${CPACK_TEMPORARY_DIRECTORY}")
set(docs "${root}/${CPACK_DEBIAN_DOC_DIR}")
file(MAKE_DIRECTORY "${docs}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright" "${docs}/copyright" COPYONLY)

# CPack's DEB generator gives every file in the package this time.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})

# A native package's changelog, in Debian's format: one entry for this version, dated by the
# commit. The project's own list of changes is its CHANGELOG.md.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${docs}/changelog" "\
${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Release ${CPACK_PACKAGE_VERSION}.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}
")
execute_process(COMMAND gzip -n -9 -f "${docs}/changelog" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${docs}/changelog")
endif()

# Folders and files as Debian wants them whatever the umask; programs stay executable.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}" OR entry MATCHES "/bin/[^/]+$")
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
             GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    else()
        file(CHMOD "${entry}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
endforeach()
