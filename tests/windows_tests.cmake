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
# Drives the program's message-box layer with texts that the calendar never holds.
add_executable(layer_probe WIN32 wine/layer_probe.cpp ${PROJECT_SOURCE_DIR}/windows/user32_on_demand.cpp)
target_link_options(layer_probe PRIVATE -static)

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

# A Wine test: its driver gets the message-box reader, the qemu preload (used only where i386
# code runs under qemu) and a log folder of its own. Wine tests run one at a time.
function(add_wine_test name script timeout)
    add_test(NAME wine.${name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/wine/${script} -v ${ARGN}
                     --box-reader $<TARGET_FILE:box_reader>
                     --i386-fixups ${CMAKE_CURRENT_BINARY_DIR}/qemu_i386_fixups.so
                     --log-dir ${CMAKE_CURRENT_BINARY_DIR}/wine-${name}-logs)
    set_tests_properties(wine.${name} PROPERTIES RUN_SERIAL ON TIMEOUT ${timeout} LABELS wine
                         ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endfunction()
set(clock_shift --clock-shift ${CMAKE_CURRENT_BINARY_DIR}/clock_shift.so)

# The program without its manifest, for the Wine test that tells a box of the common controls 6
# from a classic one: the same code and link options, a resource script with the icon alone.
add_executable(Vevedozaduzud_no_manifest WIN32 wine/icon_only.rc)
target_link_libraries(Vevedozaduzud_no_manifest PRIVATE vevedozaduzud_code)
target_include_directories(Vevedozaduzud_no_manifest PRIVATE ${PROJECT_SOURCE_DIR}/shell/resources)
set_source_files_properties(wine/icon_only.rc PROPERTIES
    OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/shell/resources/globe.ico)

# One process runs every case, with a Wine prefix and display for each system language.
add_wine_test(notice_box test_notice_box.py 1800
    --exe $<TARGET_FILE:Vevedozaduzud>
    --exe-without-manifest $<TARGET_FILE:Vevedozaduzud_no_manifest>
    --layer-probe $<TARGET_FILE:layer_probe>
    ${clock_shift})

# Debian 13's Wine 10 beside this machine's Wine 8: a cached root (made once, in a few minutes on a
# fresh machine) and wrappers in wine10/. Wine 10, like Windows, stretches the windows of programs
# that declare no DPI awareness; Wine 8 never does.
set(wine10 ${CMAKE_CURRENT_BINARY_DIR}/wine10)
add_test(NAME wine10.root COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-root.sh ${wine10})
set_tests_properties(wine10.root PROPERTIES FIXTURES_SETUP wine10 TIMEOUT 1200 RUN_SERIAL ON)
# Under Wine 10: the Polish dates and the letters under English and Japanese (test_dates).
add_wine_test(notice_box_wine10 test_notice_box.py 1800
    --exe $<TARGET_FILE:Vevedozaduzud>
    --exe-without-manifest $<TARGET_FILE:Vevedozaduzud_no_manifest>
    --layer-probe $<TARGET_FILE:layer_probe>
    --wine-dir ${wine10}
    ${clock_shift}
    NoticeBoxTest.test_dates)
# The box at 96 and 144 DPI, under both Wines; only Wine 10 can fail without the awareness call.
add_wine_test(high_dpi test_high_dpi.py 900
    --exe $<TARGET_FILE:Vevedozaduzud>
    ${clock_shift})
add_wine_test(high_dpi_wine10 test_high_dpi.py 900
    --exe $<TARGET_FILE:Vevedozaduzud>
    --wine-dir ${wine10}
    ${clock_shift})
set_tests_properties(wine.notice_box_wine10 wine.high_dpi_wine10 PROPERTIES FIXTURES_REQUIRED wine10)

# The program's start-up, linked like the program, with a WinMain that reports what it gets.
add_executable(start_probe WIN32 wine/start_probe.cpp ${PROJECT_SOURCE_DIR}/windows/start.cpp
               ${PROJECT_SOURCE_DIR}/windows/command_line.cpp)
target_link_libraries(start_probe PRIVATE windows_image_link)
add_wine_test(start test_start.py 900
    --probe $<TARGET_FILE:start_probe>
    ${clock_shift})

# A user32.dll planted beside the program must never be loaded. The fixture DLL lives in a
# folder of its own, beside nothing; the probe loads it by bare name, to show that the test can
# see a planted DLL being loaded.
add_library(planted_user32 MODULE wine/planted_user32.cpp)
set_target_properties(planted_user32 PROPERTIES PREFIX "" OUTPUT_NAME user32
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/planted)
target_link_options(planted_user32 PRIVATE -nostdlib -Wl,-e,_PlantedEntry@12 -s)
target_link_libraries(planted_user32 PRIVATE kernel32)
add_executable(load_user32_probe wine/load_user32_probe.cpp)
target_link_options(load_user32_probe PRIVATE -static)
add_wine_test(planted_dll test_planted_dll.py 900
    --exe $<TARGET_FILE:Vevedozaduzud>
    --planted-user32 $<TARGET_FILE:planted_user32>
    --probe $<TARGET_FILE:load_user32_probe>
    ${clock_shift})

# The release packages, made by CPack for the test that installs and uninstalls them.
set(package ${PROJECT_BINARY_DIR}/Vevedozaduzud-${PROJECT_VERSION}-win32)
add_test(NAME packages.build
         COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(packages.build PROPERTIES FIXTURES_SETUP packages)
# The same sources as a higher version, for the upgrade tests: its installer, and its MSI (made
# from the ZIP's files); without the release's other post-build steps, which belong to the
# release outputs.
math(EXPR newer_major "${PROJECT_VERSION_MAJOR} + 1")
set(newer_version ${newer_major}.0.0)
set(newer_dir ${CMAKE_CURRENT_BINARY_DIR}/newer)
add_test(NAME packages.newer
         COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -G "ZIP;NSIS"
                 -B ${newer_dir} -D CPACK_PACKAGE_VERSION=${newer_version}
                 -D CPACK_PACKAGE_FILE_NAME=Vevedozaduzud-${newer_version}-win32
                 -D CPACK_POST_BUILD_SCRIPTS=${PROJECT_SOURCE_DIR}/packaging/msi.cmake
         WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
set_tests_properties(packages.newer PROPERTIES FIXTURES_SETUP packages)
add_wine_test(packages test_packages.py 2400
    --exe $<TARGET_FILE:Vevedozaduzud>
    --zip ${package}.zip
    --installer ${package}-setup.exe
    --version ${PROJECT_VERSION}
    --newer-installer ${newer_dir}/Vevedozaduzud-${newer_version}-win32-setup.exe
    --newer-version ${newer_version}
    ${clock_shift})
set_tests_properties(wine.packages PROPERTIES FIXTURES_REQUIRED packages)
# The MSI as an administrator's script runs it (msiexec under cmd), and its tables read back.
add_wine_test(msi test_msi.py 600
    --msi ${package}.msi
    --version ${PROJECT_VERSION}
    --newer-msi ${newer_dir}/Vevedozaduzud-${newer_version}-win32.msi
    --newer-version ${newer_version}
    ${clock_shift})
set_tests_properties(wine.msi PROPERTIES FIXTURES_REQUIRED packages)

# Two builds of the committed source in other folders give the same package bytes.
add_test(NAME packages.reproducible
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packages/reproducible.py
                 --source ${PROJECT_SOURCE_DIR})
set_tests_properties(packages.reproducible PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL ON)

# The icon and the manifest are build inputs of the executable, like its sources.
add_test(NAME build.resource_inputs
         COMMAND ${CMAKE_COMMAND} -DRC_SCRIPT=${PROJECT_SOURCE_DIR}/shell/resources/vevedozaduzud.rc
                 -DOBJECT=CMakeFiles/Vevedozaduzud.dir/shell/resources/vevedozaduzud.rc.res
                 -DBUILD_DIR=${PROJECT_BINARY_DIR} -DNINJA=${CMAKE_MAKE_PROGRAM}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/resource_inputs.cmake)

# A run killed midway leaves its Wine server, display and prefix: the next run clears them.
add_wine_test(leftovers test_leftovers.py 1800
    --exe $<TARGET_FILE:Vevedozaduzud>)

# A release with an address (under the reserved example.org): its packages and winget and Scoop
# manifests in a folder of their own, for the tests that check them and install from them.
set(release ${CMAKE_CURRENT_BINARY_DIR}/release)
add_test(NAME packages.release
         COMMAND ${CMAKE_COMMAND} -E env
                 VEVEDOZADUZUD_RELEASE_URL=https://downloads.example.org/vevedozaduzud/${PROJECT_VERSION}
                 ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -B ${release})
set_tests_properties(packages.release PROPERTIES FIXTURES_SETUP release)
set(manifests_test ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packages/manifests.py
    --version ${PROJECT_VERSION} --changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
add_test(NAME packages.manifests
         COMMAND ${manifests_test} --release ${release} -v Manifests)
set_tests_properties(packages.manifests PROPERTIES FIXTURES_REQUIRED release
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
add_test(NAME packages.without_address
         COMMAND ${manifests_test} --cpack ${CMAKE_CPACK_COMMAND}
                 --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -v WithoutAddress)
set_tests_properties(packages.without_address PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
# The version of CMakeLists.txt is the changelog's latest (checked in this build only).
add_test(NAME release.changelog COMMAND ${manifests_test} -v Changelog)
set_tests_properties(release.changelog PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
# Installs for each scope as winget would from that release's manifest, then uninstalls.
add_wine_test(manifests test_manifests.py 900
    --release ${release}
    ${clock_shift})
set_tests_properties(wine.manifests PROPERTIES FIXTURES_REQUIRED release)
# Signed packages, built from this source with a throw-away CA, a SoftHSM2 token and a local
# timestamp server; then WinVerifyTrust's answers for them under Wine.
set(signed ${CMAKE_CURRENT_BINARY_DIR}/signed)
add_test(NAME packages.signed
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packages/signed.py
                 --source ${PROJECT_SOURCE_DIR} --unsigned-exe $<TARGET_FILE:Vevedozaduzud> --out ${signed})
set_tests_properties(packages.signed PROPERTIES FIXTURES_SETUP signed_packages TIMEOUT 900 RUN_SERIAL ON
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
add_executable(trust_probe wine/trust_probe.cpp)
target_link_options(trust_probe PRIVATE -municode -static)
target_link_libraries(trust_probe PRIVATE wintrust)
add_wine_test(signatures test_signatures.py 900
    --probe $<TARGET_FILE:trust_probe>
    --signed ${signed}
    --unsigned-exe $<TARGET_FILE:Vevedozaduzud>
    ${clock_shift})
set_tests_properties(wine.signatures PROPERTIES FIXTURES_REQUIRED signed_packages)

# The signed apt repository that linux-release builds (a throw-away OpenPGP key, two releases),
# then installed from, upgraded and removed in a minimal Debian 12 root. Registered here, with
# the other release tests, so that it runs once per test command.
add_test(NAME packages.apt_repository
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packages/apt_repository.py
                 --source ${PROJECT_SOURCE_DIR} --work ${CMAKE_CURRENT_BINARY_DIR}/apt-repository)
set_tests_properties(packages.apt_repository PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL ON
                     ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
