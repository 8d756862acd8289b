# The Windows executable: GUI subsystem, its own start-up instead of the C runtime, resources,
# reproducible and hardened.
enable_language(RC)

# Link options of every image without the C runtime: the entry point is `Start`
# (windows/start.cpp, or a benchmark's own), and only KERNEL32.dll is imported.
add_library(windows_image_link INTERFACE)
target_link_options(windows_image_link INTERFACE
    -nostdlib -nostartfiles  # no C runtime: nothing of it runs or is imported
    -Wl,-e,_Start@0
    -s                       # stripped at link time, so the zero time stamp stays
    -Wl,--no-insert-timestamp
    -Wl,--dynamicbase,--nxcompat
    -Wl,--fatal-warnings     # e.g. a second manifest, which ld only warns about
)
# The routines GCC may call by itself, then its helper library (e.g. stack probes), then the
# system; each is searched only for what the objects still lack.
add_library(windows_memory STATIC windows/memory.cpp)
# Built as plain loops: the compiler must not turn them into calls to themselves.
target_compile_options(windows_memory PRIVATE -fno-builtin -fno-tree-loop-distribute-patterns)
target_link_libraries(windows_image_link INTERFACE windows_memory gcc kernel32)

# The program's code and link options, without its resources: the executable and any test-only
# variant of it are built from this.
add_library(vevedozaduzud_code INTERFACE)
target_sources(vevedozaduzud_code INTERFACE
    shell/main.cpp windows/start.cpp windows/command_line.cpp windows/user32_on_demand.cpp)
target_link_libraries(vevedozaduzud_code INTERFACE notice_calendar windows_image_link)

add_executable(Vevedozaduzud WIN32 shell/resources/vevedozaduzud.rc)
target_link_libraries(Vevedozaduzud PRIVATE vevedozaduzud_code)
# windres reads the files that the resource script names, which CMake does not see: made
# inputs of its object, so that editing the icon or the manifest rebuilds the executable.
set_source_files_properties(shell/resources/vevedozaduzud.rc PROPERTIES OBJECT_DEPENDS
    "${PROJECT_SOURCE_DIR}/shell/resources/globe.ico;${PROJECT_SOURCE_DIR}/shell/resources/vevedozaduzud.manifest")
include(cmake/packaging.cmake)
