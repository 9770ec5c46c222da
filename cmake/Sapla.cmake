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

# Test programs, their kits and tools build lighter than the program: without optimisation and
# with line tables only. The libraries under test keep the build type's flags.
set(SAPLA_TEST_COMPILE_OPTIONS "-O0;-g1" CACHE STRING "Compile options of the test sources")
function(sapla_test_options target)
    target_compile_options(${target} PRIVATE ${SAPLA_TEST_COMPILE_OPTIONS})
endfunction()

# The test sources that link the hub share one precompiled header (tests/support/test_pch.h),
# built once by sapla_test_pch: each of them sees the same Qt modules and compile options.
function(sapla_test_pch target)
    if(TARGET sapla_test_pch)
        target_precompile_headers(${target} REUSE_FROM sapla_test_pch)
    endif()
endfunction()

# Each test program compiles its sources as one unity file, so that the Qt and test headers are
# read once per program. A source whose file-local names clash with another's is compiled on its
# own (SKIP_UNITY_BUILD_INCLUSION, see tests/CMakeLists.txt).
option(SAPLA_UNITY_TESTS "Compile each test program as one unity source" ON)

# A test program run by CTest, with a headless platform and its own settings folder.
#   sapla_add_test(NAME SOURCES ... LIBS ... [GTEST])
function(sapla_add_test name)
    cmake_parse_arguments(ARG "GTEST" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} sapla_test_paths)
    sapla_warnings(${name})
    sapla_test_options(${name})
    if(SAPLA_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    endif()
    set(hub_libs ${ARG_LIBS})
    list(FILTER hub_libs INCLUDE REGEX "^(sapla_test_kit|sapla_hub|sapla_editor|sapla_monitor|sapla_replay|sapla_app)$")
    if(hub_libs AND NOT ARG_GTEST)
        sapla_test_pch(${name})
    endif()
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

# The program's GUI libraries share one precompiled header (cmake/pch/program_pch.h), built once
# by sapla_gui_pch with the Qt modules of the hub and the build type's own flags.
#   sapla_program_pch(TARGETS...)
function(sapla_program_pch)
    add_library(sapla_gui_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/pch/program_pch.cpp)
    target_link_libraries(sapla_gui_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Svg
                                                Qt6::Concurrent Qt6::Network)
    set_target_properties(sapla_gui_pch PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_precompile_headers(sapla_gui_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/program_pch.h)
    sapla_warnings(sapla_gui_pch)
    foreach(target ${ARGN})
        target_precompile_headers(${target} REUSE_FROM sapla_gui_pch)
    endforeach()
endfunction()
