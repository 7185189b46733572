# Shared compile settings for every Tessel target.
set(TESSEL_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)
# GCC 12 reports impossible overlaps and overflows inside libstdc++'s string and vector
# code at -O2/-O3 (known compiler bugs); those two checks are off for it alone.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND TESSEL_WARNINGS -Wno-restrict -Wno-stringop-overflow)
endif()

if(TESSEL_SANITIZE)
    # float-cast-overflow is not part of "undefined": a float out of an integer's range
    # (or NaN) converted to it.
    set(TESSEL_SANITIZER_FLAGS -fsanitize=address,undefined,float-cast-overflow
        -fno-sanitize-recover=all)
elseif(TESSEL_TSAN)
    set(TESSEL_SANITIZER_FLAGS -fsanitize=thread)
    # GCC warns that ThreadSanitizer does not model the fences asio's headers use.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        list(APPEND TESSEL_WARNINGS -Wno-tsan)
    endif()
endif()

# ccache launches the compilers when it is installed. Its keys use paths relative to
# the source root and leave the working directory out, so a clone in another folder
# hits what an earlier build on the same machine stored. A launcher given on the
# command line is kept as it is.
option(TESSEL_CCACHE "Launch the compilers through ccache when it is installed" ON)
if(TESSEL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    find_program(TESSEL_CCACHE_PROGRAM ccache)
    if(TESSEL_CCACHE_PROGRAM)
        set(launcher ${CMAKE_BINARY_DIR}/ccache-launch)
        file(CONFIGURE OUTPUT ${launcher} @ONLY CONTENT [[#!/bin/sh
CCACHE_BASEDIR='@CMAKE_SOURCE_DIR@' CCACHE_NOHASHDIR=true exec '@TESSEL_CCACHE_PROGRAM@' "$@"
]])
        file(CHMOD ${launcher} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
             GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
        set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
        set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
    endif()
endif()

function(tessel_defaults target)
    target_compile_options(${target} PRIVATE ${TESSEL_WARNINGS})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    if(TESSEL_SANITIZER_FLAGS)
        target_compile_options(${target} PUBLIC ${TESSEL_SANITIZER_FLAGS} -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC ${TESSEL_SANITIZER_FLAGS})
    endif()
endfunction()

# tessel_library(NAME SOURCES ... DEPS ... [ALONE ...]): one static library per layer,
# compiled in batches; the sources listed under ALONE (also in SOURCES) repeat file-local
# names of another source and compile alone.
function(tessel_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ALONE" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    tessel_defaults(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    tessel_batch_build(${name} ALONE ${ARG_ALONE})
endfunction()

# Batch builds compile a target's sources in groups, so the headers and the template and
# inline code they share are compiled once per batch instead of once per source. Sources
# of one batch share one translation unit: file-local names must not repeat among them.
option(TESSEL_BATCH_BUILD "Compile the libraries, the test programs and the tessel command in batches" ON)
set(TESSEL_BATCH_SIZE 8)

# tessel_batch_build(TARGET [ALONE sources...]): a batch build for one target, if it
# exists; the ALONE sources keep their own translation units. The batch files name each
# source by its path below the source root (found through the root include directory),
# not by an absolute path, so a clone in another folder compiles the same text and
# ccache hits.
function(tessel_batch_build target)
    cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
    if(NOT TESSEL_BATCH_BUILD OR NOT TARGET ${target})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set(alone)
    foreach(source IN LISTS ARG_ALONE)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        list(APPEND alone ${source})
    endforeach()
    set(members)
    foreach(source IN LISTS sources)
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${source} NORMALIZE in_tree)
        if(source MATCHES "\\.cpp$" AND in_tree AND NOT source IN_LIST alone)
            list(APPEND members ${source})
        endif()
    endforeach()
    if(NOT members)
        return()
    endif()
    set_source_files_properties(${members} TARGET_DIRECTORY ${target}
                                PROPERTIES HEADER_FILE_ONLY ON)
    list(LENGTH members count)
    math(EXPR last "${count} - 1")
    set(batch 0)
    foreach(first RANGE 0 ${last} ${TESSEL_BATCH_SIZE})
        list(SUBLIST members ${first} ${TESSEL_BATCH_SIZE} chunk)
        set(text)
        foreach(source IN LISTS chunk)
            cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
            string(APPEND text "#include \"${source}\"\n")
        endforeach()
        set(file ${binary_dir}/${target}_batches/batch_${batch}.cpp)
        file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
        target_sources(${target} PRIVATE ${file})
        # GCC takes every included source for a header and warns when a coroutine's frame
        # holds a file-local type; one batch is one translation unit, so nothing is shared.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            set_source_files_properties(${file} TARGET_DIRECTORY ${target}
                                        PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
        endif()
        math(EXPR batch "${batch} + 1")
    endforeach()
endfunction()

# Every test program this build selects; sanitizer builds build this target alone, so
# they compile what the tests need (the tessel binary, the example game) and no more.
add_custom_target(tessel_test_programs)
set(TESSEL_TEST_LABEL "" CACHE STRING
    "Build and run only the test programs carrying this CTest label (empty: all of them)")

# tessel_test(NAME SOURCES ... DEPS ... [LABELS ...] [ENVIRONMENT VAR=value] [ALONE ...]
#             [SEPARATE_SOURCES]):
# one GoogleTest program, its cases run by CTest. LABELS become CTest labels ("threaded": the
# program exercises threads). ENVIRONMENT: one further setting for its cases.
# ALONE: sources that repeat another's file-local names, compiled alone; SEPARATE_SOURCES:
# every source compiles alone.
# A program that TESSEL_TEST_LABEL leaves out stays a target, so its folder's further
# settings still apply, but is neither built by default nor registered with CTest.
function(tessel_test name)
    cmake_parse_arguments(ARG "SEPARATE_SOURCES" "ENVIRONMENT" "SOURCES;DEPS;LABELS;ALONE" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tessel_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    if(NOT ARG_SEPARATE_SOURCES)
        tessel_batch_build(${name} ALONE ${ARG_ALONE})
    endif()
    if(TESSEL_TEST_LABEL AND NOT TESSEL_TEST_LABEL IN_LIST ARG_LABELS)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    add_dependencies(tessel_test_programs ${name})
    set(modification)
    if(ARG_ENVIRONMENT)
        string(FIND "${ARG_ENVIRONMENT}" "=" split)
        string(SUBSTRING "${ARG_ENVIRONMENT}" 0 ${split} variable)
        math(EXPR split "${split} + 1")
        string(SUBSTRING "${ARG_ENVIRONMENT}" ${split} -1 value)
        set(modification ENVIRONMENT_MODIFICATION "${variable}=set:${value}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "TESSEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                                    ${modification}
                                    LABELS "${ARG_LABELS}")
endfunction()

# tessel_bench(NAME SOURCES ... DEPS ...): one Google Benchmark program (never part of the tests).
function(tessel_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tessel_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# tessel_embed_files(OUTPUT BASE_DIR): writes OUTPUT, an include file of one
# {"relative/path", R"tessel_file(<text>)tessel_file"} entry per file below BASE_DIR, in
# name order, for a std::map initializer. A file added, removed or edited configures again;
# OUTPUT is rewritten only when its text changes.
function(tessel_embed_files output base_dir)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${base_dir} ${base_dir}/*)
    list(SORT files)
    set(entries "")
    foreach(file ${files})
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${base_dir}/${file})
        file(READ ${base_dir}/${file} text)
        string(APPEND entries "    {\"${file}\", R\"tessel_file(${text})tessel_file\"},\n")
    endforeach()
    file(WRITE ${output}.new "${entries}")
    configure_file(${output}.new ${output} COPYONLY)
endfunction()
