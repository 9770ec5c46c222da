# Shared helpers of the build.

# Warnings for our own targets.
function(sapla_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()

# A Qt plug-in of the program: a module library built into the program's own folder.
#   sapla_add_plugin(NAME SOURCES ... LIBS ...)
function(sapla_add_plugin name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Core ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/plugins
                                               ${PROJECT_SOURCE_DIR}/include)
    set_target_properties(${name} PROPERTIES
        PREFIX "lib"
        CXX_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
    sapla_warnings(${name})
    # A symbol missing from a plug-in shows at link time rather than as a silent load failure.
    # (Sanitizer runtimes are resolved from the program, so those builds cannot say so.)
    if(NOT SAPLA_SANITIZE AND NOT SAPLA_FUZZ)
        target_link_options(${name} PRIVATE -Wl,--no-undefined)
    endif()
endfunction()

# A test program run by CTest, with a headless platform and its own settings folder.
#   sapla_add_test(NAME SOURCES ... LIBS ... [GTEST])
function(sapla_add_test name)
    cmake_parse_arguments(ARG "GTEST" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} sapla_test_paths)
    sapla_warnings(${name})
    if(ARG_GTEST)
        find_package(GTest REQUIRED)
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    else()
        target_link_libraries(${name} PRIVATE sapla_qt_test)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/config;XDG_DATA_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/data;XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-home/${name}/cache"
        TIMEOUT 300)
endfunction()
