# Shared compile settings for every Tessel target.
set(TESSEL_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# GCC 12 reports impossible overlaps and overflows inside libstdc++'s string and vector
# code at -O2/-O3 (known compiler bugs); those two checks are off for it alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND TESSEL_WARNINGS -Wno-restrict -Wno-stringop-overflow)
endif()

function(tessel_defaults target)
    target_compile_options(${target} PRIVATE ${TESSEL_WARNINGS})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    if(TESSEL_SANITIZE)
        target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-sanitize-recover=all
                                                -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
endfunction()

# tessel_library(NAME SOURCES ... DEPS ...): one static library per layer.
function(tessel_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tessel_defaults(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# tessel_test(NAME SOURCES ... DEPS ... [LABELS ...]): one GoogleTest program, its cases
# run by CTest. LABELS become CTest labels ("threaded": the program exercises threads).
function(tessel_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tessel_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "TESSEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                                    LABELS "${ARG_LABELS}")
endfunction()

# tessel_bench(NAME SOURCES ... DEPS ...): one Google Benchmark program (never part of the tests).
function(tessel_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tessel_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
