# Release packages of the Windows executable: a ZIP and an NSIS installer, built by CPack, and
# an MSI made from the ZIP's files (packaging/msi.cmake).
install(TARGETS Vevedozaduzud RUNTIME DESTINATION .)
install(FILES packaging/README-windows.txt DESTINATION . RENAME README.txt)

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME Vevedozaduzud)
set(CPACK_PACKAGE_VENDOR v_u)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME win32)
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME}")
# The installer's name gets "-setup"; CPack has no per-generator file name of its own.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/per-generator.cmake")

# Without a version in the folder and registry names, a newer installer replaces the older one.
set(CPACK_PACKAGE_INSTALL_DIRECTORY Vevedozaduzud)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Vevedozaduzud)
# The installer and uninstaller show the program's globe.
set(CPACK_NSIS_MUI_ICON "${PROJECT_SOURCE_DIR}/shell/resources/globe.ico")
set(CPACK_NSIS_MUI_UNIICON "${CPACK_NSIS_MUI_ICON}")
# The installer's own texts in its two languages.
set(CPACK_NSIS_OWN_TEXTS "${PROJECT_SOURCE_DIR}/packaging/installer-texts.nsh")
# cpack looks here first for templates, so it takes our NSIS.template.in: the stock one cannot
# offer an option that installs no files.
set(CPACK_MODULE_PATH "${PROJECT_SOURCE_DIR}/packaging")

# Signed when configured (cmake/signing.cmake): the staged program before it is packed, then
# the uninstaller and the installer as makensis finishes them.
include(cmake/signing.cmake)
set(CPACK_SIGNING_CONFIG "${VEVEDOZADUZUD_SIGNING_CONFIG}")
if(CPACK_SIGNING_CONFIG)
    set(CPACK_NSIS_SIGN ON)
    set(CPACK_NSIS_SIGN_CMAKE "${CMAKE_COMMAND}")
    set(CPACK_NSIS_SIGN_SCRIPT "${PROJECT_SOURCE_DIR}/packaging/sign.cmake")
else()
    set(CPACK_NSIS_SIGN OFF)
endif()
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/before-packing.cmake")
# SHA256SUMS is signed with the OpenPGP release key, when one is configured.
set(CPACK_OPENPGP_CONFIG "${VEVEDOZADUZUD_OPENPGP_CONFIG}")

# Packages of one commit are the same bytes wherever and whenever they are built; SHA256SUMS
# over them is written once the last one is made.
set(CPACK_SOURCE_TOP "${PROJECT_SOURCE_DIR}")
set(CPACK_RELEASE_GENERATORS ${CPACK_GENERATOR})
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/reproducible.cmake"
                             "${PROJECT_SOURCE_DIR}/packaging/msi.cmake"
                             "${PROJECT_SOURCE_DIR}/packaging/checksums.cmake")

# winget and Scoop manifests of the release, written once both packages exist, when the address
# the release's files will be published under and the project's home page are known. Each is a
# cache variable or the environment variable of the same name; the environment's, if set, wins
# (here and again when cpack runs, in packaging/release-addresses.cmake).
set(VEVEDOZADUZUD_RELEASE_URL "" CACHE STRING
    "https address under which the release's files are published; empty: no manifests")
set(VEVEDOZADUZUD_HOMEPAGE_URL "" CACHE STRING
    "https address of the project's home page; required for the manifests")
set(CPACK_RELEASE_URL "${VEVEDOZADUZUD_RELEASE_URL}")
if(NOT "$ENV{VEVEDOZADUZUD_RELEASE_URL}" STREQUAL "")
    set(CPACK_RELEASE_URL "$ENV{VEVEDOZADUZUD_RELEASE_URL}")
endif()
set(CPACK_RELEASE_HOMEPAGE "${VEVEDOZADUZUD_HOMEPAGE_URL}")
if(NOT "$ENV{VEVEDOZADUZUD_HOMEPAGE_URL}" STREQUAL "")
    set(CPACK_RELEASE_HOMEPAGE "$ENV{VEVEDOZADUZUD_HOMEPAGE_URL}")
endif()
set(CPACK_RELEASE_IDENTIFIER Vevedozaduzud.Vevedozaduzud)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Shows the day's notice of space-flight anniversaries and meteor showers in a small window")
set(CPACK_RELEASE_SUMMARY_PL
    "Pokazuje w małym okienku komunikat dnia o rocznicach lotów kosmicznych i rojach meteorów")
set(CPACK_RELEASE_CHANGELOG "${PROJECT_SOURCE_DIR}/CHANGELOG.md")
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(CPACK_RELEASE_PYTHON "${Python3_EXECUTABLE}")
list(APPEND CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/packaging/manifests.cmake")

include(CPack)
