# The Windows executable: GUI subsystem, static runtime, resources, reproducible and hardened.
enable_language(RC)

add_executable(Vevedozaduzud WIN32
    shell/main.cpp windows/user32_on_demand.cpp shell/resources/vevedozaduzud.rc)
target_link_libraries(Vevedozaduzud PRIVATE notice_calendar)
# windres reads the files that the resource script names, which CMake does not see: made
# inputs of its object, so that editing the icon or the manifest rebuilds the executable.
set_source_files_properties(shell/resources/vevedozaduzud.rc PROPERTIES OBJECT_DEPENDS
    "${PROJECT_SOURCE_DIR}/shell/resources/globe.ico;${PROJECT_SOURCE_DIR}/shell/resources/vevedozaduzud.manifest")

target_link_options(Vevedozaduzud PRIVATE
    -static               # runtime linked in: the image needs only system libraries
    -s                    # stripped at link time, so the zero time stamp stays
    -Wl,--no-insert-timestamp
    -Wl,--dynamicbase,--nxcompat
    -Wl,--fatal-warnings  # e.g. a second manifest, which ld only warns about
)
include(cmake/packaging.cmake)
