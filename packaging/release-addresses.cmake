# Included by cpack's steps that name the release's addresses: sets `url` (where the release's
# files are published) and `homepage` (the project's page), the environment's value where set,
# else the configured one, as for the other release settings.
set(url "${CPACK_RELEASE_URL}")
if(NOT "$ENV{VEVEDOZADUZUD_RELEASE_URL}" STREQUAL "")
    set(url "$ENV{VEVEDOZADUZUD_RELEASE_URL}")
endif()
set(homepage "${CPACK_RELEASE_HOMEPAGE}")
if(NOT "$ENV{VEVEDOZADUZUD_HOMEPAGE_URL}" STREQUAL "")
    set(homepage "$ENV{VEVEDOZADUZUD_HOMEPAGE_URL}")
endif()
