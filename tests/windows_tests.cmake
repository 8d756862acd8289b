# Checks of the Windows executable: its image, read with pefile, and the program under Wine.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

foreach(check Image IconSource Reproducible)
    add_test(NAME image.${check}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/image/image_test.py ${check})
    set_tests_properties(image.${check} PROPERTIES
        ENVIRONMENT "IMAGE=$<TARGET_FILE:Vevedozaduzud>;SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endforeach()
