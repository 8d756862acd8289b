# Install step: the menu entry and the autostart entry, placed by the install prefix. Expects
# ENTRIES_DIR, APPLICATIONS_DIR and BIN_DIR (relative to the prefix) and AUTOSTART_DIR (empty:
# chosen here).
set(prefix "${CMAKE_INSTALL_PREFIX}")
# The home folder as given and, where that is a link, as resolved: a prefix may use either.
set(homes)
if(NOT "$ENV{HOME}" STREQUAL "")
    file(REAL_PATH "$ENV{HOME}" home)
    set(homes "$ENV{HOME}" "${home}")
endif()
set(in_home FALSE)
foreach(home IN LISTS homes)
    string(FIND "${prefix}/" "${home}/" at)
    if(at EQUAL 0)
        set(in_home TRUE)
    endif()
endforeach()

if(NOT AUTOSTART_DIR STREQUAL "")
    set(autostart "${AUTOSTART_DIR}")
elseif(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    # The system's own prefixes: the folder that autostart runners read for every user.
    set(autostart /etc/xdg/autostart)
elseif(in_home)
    # One user's installation: that user's own autostart folder.
    if("$ENV{XDG_CONFIG_HOME}" STREQUAL "")
        set(autostart "$ENV{HOME}/.config/autostart")
    else()
        set(autostart "$ENV{XDG_CONFIG_HOME}/autostart")
    endif()
else()
    set(autostart "${prefix}/etc/xdg/autostart")
endif()

# Outside /usr and /usr/local the program's folder may not be on the login session's PATH:
# the entries name it in full. TryExec names it too: an entry whose program is gone (a package
# removed but not purged leaves its autostart entry) starts nothing.
set(exec vevedozaduzud)
if(NOT prefix STREQUAL "/usr" AND NOT prefix STREQUAL "/usr/local")
    set(exec "${prefix}/${BIN_DIR}/vevedozaduzud")
endif()

function(install_entry source folder)
    set(target "$ENV{DESTDIR}${folder}/vevedozaduzud.desktop")
    # A user who switched the notice at login off has a copy of the entry holding Hidden=true
    # in their own autostart folder: installing again keeps it.
    if(EXISTS "${target}")
        file(STRINGS "${target}" hidden REGEX "^Hidden=true$")
        if(hidden)
            message(STATUS "Kept (switched off by its user): ${target}")
            return()
        endif()
    endif()
    file(READ "${ENTRIES_DIR}/${source}" entry)
    string(REPLACE "\nExec=vevedozaduzud\n" "\nExec=${exec}\n" entry "${entry}")
    string(REPLACE "\nTryExec=vevedozaduzud\n" "\nTryExec=${exec}\n" entry "${entry}")
    message(STATUS "Installing: ${target}")
    file(WRITE "${target}" "${entry}")
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # Listed as CMake lists the other files: without DESTDIR.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${folder}/vevedozaduzud.desktop")
    set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

install_entry(vevedozaduzud.desktop "${prefix}/${APPLICATIONS_DIR}")
install_entry(vevedozaduzud-autostart.desktop "${autostart}")
