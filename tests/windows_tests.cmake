# Checks of the Windows executable: its image, read with pefile, and the program under Wine.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

foreach(check Image IconSource Reproducible)
    add_test(NAME image.${check}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/image/image_test.py ${check})
    set_tests_properties(image.${check} PROPERTIES
        ENVIRONMENT "IMAGE=$<TARGET_FILE:Vevedozaduzud>;SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endforeach()

# The Wine tests' helpers: a message-box reader built like the program, and preload libraries
# for the 32-bit Wine loader, built with the host's C compiler in 32-bit mode.
add_executable(box_reader wine/box_reader.cpp)
target_link_options(box_reader PRIVATE -municode -static)

set(preloads)
foreach(preload clock_shift qemu_i386_fixups)
    set(library ${CMAKE_CURRENT_BINARY_DIR}/${preload}.so)
    add_custom_command(OUTPUT ${library}
        COMMAND gcc -m32 -shared -fPIC -O2 -Wall -Wextra -Werror
                -o ${library} ${CMAKE_CURRENT_SOURCE_DIR}/wine/${preload}.c -ldl -lpthread
        DEPENDS wine/${preload}.c
        COMMENT "Building 32-bit preload ${preload}.so")
    list(APPEND preloads ${library})
endforeach()
add_custom_target(wine_preloads ALL DEPENDS ${preloads})

# One process runs every case in one Wine prefix and display; cases run one at a time.
add_test(NAME wine.notice_box
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine/test_notice_box.py -v
                 --exe $<TARGET_FILE:Vevedozaduzud>
                 --box-reader $<TARGET_FILE:box_reader>
                 --clock-shift ${CMAKE_CURRENT_BINARY_DIR}/clock_shift.so
                 --i386-fixups ${CMAKE_CURRENT_BINARY_DIR}/qemu_i386_fixups.so
                 --log-dir ${CMAKE_CURRENT_BINARY_DIR}/wine-logs)
set_tests_properties(wine.notice_box PROPERTIES RUN_SERIAL ON TIMEOUT 1800 LABELS wine
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)

# The release packages, made by CPack for the test that installs and uninstalls them.
set(package ${PROJECT_BINARY_DIR}/Vevedozaduzud-${PROJECT_VERSION}-win32)
add_test(NAME packages.build
         COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(packages.build PROPERTIES FIXTURES_SETUP packages)
add_test(NAME wine.packages
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine/test_packages.py -v
                 --exe $<TARGET_FILE:Vevedozaduzud>
                 --zip ${package}.zip
                 --installer ${package}-setup.exe
                 --box-reader $<TARGET_FILE:box_reader>
                 --clock-shift ${CMAKE_CURRENT_BINARY_DIR}/clock_shift.so
                 --i386-fixups ${CMAKE_CURRENT_BINARY_DIR}/qemu_i386_fixups.so
                 --log-dir ${CMAKE_CURRENT_BINARY_DIR}/wine-package-logs)
set_tests_properties(wine.packages PROPERTIES FIXTURES_REQUIRED packages RUN_SERIAL ON
                     TIMEOUT 1800 LABELS wine ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)

# The icon and the manifest are build inputs of the executable, like its sources.
add_test(NAME build.resource_inputs
         COMMAND ${CMAKE_COMMAND} -DRC_SCRIPT=${PROJECT_SOURCE_DIR}/shell/resources/vevedozaduzud.rc
                 -DOBJECT=CMakeFiles/Vevedozaduzud.dir/shell/resources/vevedozaduzud.rc.res
                 -DBUILD_DIR=${PROJECT_BINARY_DIR} -DNINJA=${CMAKE_MAKE_PROGRAM}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/resource_inputs.cmake)

# A run killed midway leaves its Wine server, display and prefix: the next run clears them.
add_test(NAME wine.leftovers
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine/test_leftovers.py -v
                 --exe $<TARGET_FILE:Vevedozaduzud>
                 --box-reader $<TARGET_FILE:box_reader>
                 --i386-fixups ${CMAKE_CURRENT_BINARY_DIR}/qemu_i386_fixups.so
                 --log-dir ${CMAKE_CURRENT_BINARY_DIR}/wine-leftover-logs)
set_tests_properties(wine.leftovers PROPERTIES RUN_SERIAL ON TIMEOUT 1800 LABELS wine
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
