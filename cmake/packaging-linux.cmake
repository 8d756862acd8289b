# Installing on Linux, for every user (under /usr) or for one (under ~/.local), and the Debian
# package, built by CPack.
include(GNUInstallDirs)

install(TARGETS vevedozaduzud RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(size 32 64)
    install(FILES shell/resources/globe-${size}.png RENAME vevedozaduzud.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual page, with the version, compressed without a name or time so its bytes are stable.
set(manual_page ${CMAKE_CURRENT_BINARY_DIR}/vevedozaduzud.1)
configure_file(packaging/linux/vevedozaduzud.1 ${manual_page} @ONLY)
add_custom_command(OUTPUT ${manual_page}.gz
    COMMAND gzip -n -9 -f -k ${manual_page}
    DEPENDS ${manual_page}
    COMMENT "Compressing the manual page")
add_custom_target(manual_page ALL DEPENDS ${manual_page}.gz)
install(FILES ${manual_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Software-centre metadata (AppStream), its releases taken from the changelog at build time.
set(metainfo_id invalid.no_address.vevedozaduzud)
set(metainfo ${CMAKE_CURRENT_BINARY_DIR}/${metainfo_id}.metainfo.xml)
add_custom_command(OUTPUT ${metainfo}
    COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${PROJECT_SOURCE_DIR}/packaging/linux/vevedozaduzud.metainfo.xml.in
            -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DID=${metainfo_id} -DOUTPUT=${metainfo}
            -P ${PROJECT_SOURCE_DIR}/packaging/linux/metainfo.cmake
    DEPENDS packaging/linux/vevedozaduzud.metainfo.xml.in CHANGELOG.md packaging/linux/metainfo.cmake
    COMMENT "Writing the AppStream metainfo")
add_custom_target(metainfo ALL DEPENDS ${metainfo})
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The menu and autostart entries: where they go depends on the prefix given at install time
# (packaging/linux/install-entries.cmake). Empty: chosen by the prefix.
set(VEVEDOZADUZUD_AUTOSTART_DIR "" CACHE PATH "Folder of the autostart entry; empty: \
/etc/xdg/autostart for /usr and /usr/local, the user's own for a prefix in the home folder, \
<prefix>/etc/xdg/autostart otherwise")
install(CODE "
    set(ENTRIES_DIR \"${PROJECT_SOURCE_DIR}/packaging/linux\")
    set(APPLICATIONS_DIR \"${CMAKE_INSTALL_DATADIR}/applications\")
    set(BIN_DIR \"${CMAKE_INSTALL_BINDIR}\")
    set(AUTOSTART_DIR \"${VEVEDOZADUZUD_AUTOSTART_DIR}\")")
install(SCRIPT packaging/linux/install-entries.cmake)

# The Debian package: vevedozaduzud_<version>_<arch>.deb, a native package (the version has no
# Debian revision).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vevedozaduzud)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The author gives no mail address; the reserved top-level domain says that none exists.
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "v_u <v_u@no-address.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "notice of the day: space-flight anniversaries and meteor showers")
# CPack puts the summary first and indents the rest; an empty line starts a paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Each time it starts, the program looks up today's date in a fixed calendar of
space-flight anniversaries and meteor-shower maxima and, if today has one,
shows that notice (in Polish) once in a dialog, then ends. On any other day it
ends at once and shows nothing.

The package starts it at each login, for every user; each user can switch
that off in the desktop's start-up settings. Without GTK 3 or a display, the
notice is drawn in the terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what the binary links, found by dpkg-shlibdeps. GTK is loaded only to show a notice.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libgtk-3-0)
# The autostart entry under /etc is a configuration file: an administrator's edit survives
# upgrades.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/conffiles "/etc/xdg/autostart/vevedozaduzud.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)
# Installed under /usr with DESTDIR, so that /etc/xdg/autostart lands in the package too.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)

# Before packing: the package's own documents (copyright, changelog), Debian's modes and the
# commit's time for every file; after: the same for the archive's members, then the package
# added to the apt repository, if one is configured, and last SHA256SUMS beside the package
# (signed with the OpenPGP release key, if one is configured): a release whose repository step
# failed leaves no checksums.
set(CPACK_SOURCE_TOP "${PROJECT_SOURCE_DIR}")
set(CPACK_DEBIAN_DOC_DIR "usr/share/doc/${CPACK_PACKAGE_NAME}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/linux/package-documents.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/reproducible.cmake"
                             "${PROJECT_SOURCE_DIR}/packaging/linux/apt-repository.cmake"
                             "${PROJECT_SOURCE_DIR}/packaging/checksums.cmake")
set(CPACK_RELEASE_GENERATORS ${CPACK_GENERATOR})

# The OpenPGP release key and the apt repository it signs (VEVEDOZADUZUD_APT_REPOSITORY,
# VEVEDOZADUZUD_APT_URL), set like the other signing settings. A relative folder is taken from
# the top of the checkout.
include(cmake/signing.cmake)
set(CPACK_OPENPGP_CONFIG "${VEVEDOZADUZUD_OPENPGP_CONFIG}")
set(CPACK_APT_REPOSITORY "")
if(NOT VEVEDOZADUZUD_APT_REPOSITORY STREQUAL "")
    if(NOT CPACK_OPENPGP_CONFIG)
        message(FATAL_ERROR "The apt repository ${VEVEDOZADUZUD_APT_REPOSITORY} needs the OpenPGP \
release key: set VEVEDOZADUZUD_OPENPGP_KEY")
    endif()
    find_program(APT_FTPARCHIVE apt-ftparchive)
    if(NOT APT_FTPARCHIVE)
        message(FATAL_ERROR "The apt repository needs apt-ftparchive (scripts/install-deps.sh apt)")
    endif()
    get_filename_component(CPACK_APT_REPOSITORY "${VEVEDOZADUZUD_APT_REPOSITORY}" ABSOLUTE
                           BASE_DIR "${PROJECT_SOURCE_DIR}")
    set(CPACK_APT_URL "${VEVEDOZADUZUD_APT_URL}")
    message(STATUS "The release adds its package to the apt repository in ${CPACK_APT_REPOSITORY}")
endif()

include(CPack)
