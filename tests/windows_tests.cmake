# Checks of the Windows executable: its image, read with pefile, and the program under Wine.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

foreach(check Image IconPixels IconSource WithoutManifest Reproducible)
    add_test(NAME image.${check}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/image/image_test.py ${check})
    set_tests_properties(image.${check} PROPERTIES ENVIRONMENT
        "IMAGE=$<TARGET_FILE:Vevedozaduzud>;IMAGE_WITHOUT_MANIFEST=$<TARGET_FILE:Vevedozaduzud_no_manifest>;SOURCE_DIR=${PROJECT_SOURCE_DIR};PYTHONDONTWRITEBYTECODE=1")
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

# The program without its manifest, for the Wine test that tells a box of the common controls 6
# from a classic one: the sources and every build setting are taken from the real target, only the
# resource script is replaced by one with the icon alone.
get_target_property(image_sources Vevedozaduzud SOURCES)
get_target_property(image_source_dir Vevedozaduzud SOURCE_DIR)
set(variant_sources)
foreach(source IN LISTS image_sources)
    if(NOT source MATCHES "\\.rc$")
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${image_source_dir})
        list(APPEND variant_sources ${source})
    endif()
endforeach()
add_executable(Vevedozaduzud_no_manifest ${variant_sources} wine/icon_only.rc)
foreach(property WIN32_EXECUTABLE LINKER_LANGUAGE LINK_FLAGS LINK_OPTIONS LINK_LIBRARIES
                 LINK_DIRECTORIES COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
    get_target_property(value Vevedozaduzud ${property})
    if(value)
        set_property(TARGET Vevedozaduzud_no_manifest PROPERTY ${property} "${value}")
    endif()
endforeach()
target_include_directories(Vevedozaduzud_no_manifest PRIVATE ${PROJECT_SOURCE_DIR}/shell/resources)
set_source_files_properties(wine/icon_only.rc PROPERTIES
    OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/shell/resources/globe.ico)

# One process runs every case in one Wine prefix and display; cases run one at a time.
add_test(NAME wine.notice_box
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine/test_notice_box.py -v
                 --exe $<TARGET_FILE:Vevedozaduzud>
                 --exe-without-manifest $<TARGET_FILE:Vevedozaduzud_no_manifest>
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

# Two builds of the committed source in other folders give the same package bytes.
add_test(NAME packages.reproducible
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packages/reproducible.py
                 --source ${PROJECT_SOURCE_DIR})
set_tests_properties(packages.reproducible PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL ON)
