# One precompiled header (cmake/qv_pch.hpp), built once in qv_pch and reused by every
# library and test of the tree. QV_PCH=OFF builds without it (the fuzz build, clang).
option(QV_PCH "Share one precompiled header across the tree" ON)
if(QV_PCH AND NOT TARGET qv_pch)
  add_library(qv_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/qv_pch.cpp)
  target_link_libraries(qv_pch PUBLIC nlohmann_json::nlohmann_json)
  target_precompile_headers(qv_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qv_pch.hpp)
endif()
function(qv_use_shared_pch target)
  if(QV_PCH)
    target_precompile_headers(${target} REUSE_FROM qv_pch)
  endif()
endfunction()

# qv_module(NAME <folder> [DEPS <targets...>])
# Builds src/<folder>/*.cpp into the static library qv_<folder>. The library's
# include root is src/, so code includes "json/json.hpp", "events/event_bus.hpp".
function(qv_module)
  cmake_parse_arguments(M "" "NAME;DIR" "DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${M_NAME})
  endif()
  string(REPLACE "/" "_" target_suffix ${M_NAME})
  set(target qv_${target_suffix})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${M_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${M_DEPS})
    qv_use_shared_pch(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${M_DEPS})
  endif()
endfunction()

# Test code needs no speed, and -O2 with full debug information over GoogleTest's
# expansions was half of what a release tree cost to build: tests are built with -Og,
# which keeps them debuggable, while the code under test keeps the tree's flags. The tests
# share a precompiled header of their own (the tree's one plus GoogleTest), built with
# these options.
set(QV_TEST_COMPILE_OPTIONS -Og)
if(QV_PCH AND NOT TARGET qv_test_pch)
  add_library(qv_test_pch STATIC ${PROJECT_SOURCE_DIR}/cmake/qv_pch.cpp)
  target_link_libraries(qv_test_pch PUBLIC nlohmann_json::nlohmann_json GTest::gtest)
  target_compile_options(qv_test_pch PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  target_precompile_headers(qv_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/qv_test_pch.hpp)
endif()
# Where the tests find the checkout and the build tree (tests/support/test_paths.hpp): one small
# file per tree holds the two paths, so no other test object depends on where the clone is.
if(NOT TARGET qv_test_paths)
  add_library(qv_test_paths STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_paths.cpp)
  target_compile_definitions(qv_test_paths PRIVATE
    QV_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QV_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
endif()
# qv_test_program_path(<test> <macro> <program target>): defines <macro> in <test> as the path of
# a program of this tree relative to the build folder (join it with QV_BINARY_DIR), so that the
# test's object is the same in every clone and shares the compiler cache.
function(qv_test_program_path test macro program)
  get_target_property(dir ${program} BINARY_DIR)
  file(RELATIVE_PATH relative ${PROJECT_BINARY_DIR} ${dir}/${program})
  target_compile_definitions(${test} PRIVATE ${macro}="${relative}")
endfunction()

# qv_test_target(<target>): the test options and header for an executable made elsewhere.
# Batches: a test executable's C++ files are compiled a few at a time, each batch one file that
# includes them. Every test file repeats the same GoogleTest, JSON and fixture instantiations, so a batch
# of eight costs little more than one of its files: the tests of a folder compiled in a fifth of
# the time. The batch files name their members by paths relative to themselves, so a clone in
# another folder writes the same batches and shares the compiler cache. A file joins no batch
# when it is alone. QV_BATCH=OFF compiles file by file.
option(QV_BATCH "Compile each library's and test executable's files in batches" ON)
set(QV_BATCH_SIZE 8 CACHE STRING "How many files a batch holds at most")
function(qv_batch_sources target)
  if(NOT QV_BATCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(batched)
  set(kept)
  foreach(source IN LISTS sources)
    get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${source_dir})
    string(FIND "${absolute}" "${PROJECT_BINARY_DIR}/" in_build_tree)
    # A file written into the build tree may hold a path of this checkout; it stays out of the
    # batches, so that they compile the same in every clone and share the compiler cache.
    if(source MATCHES "\\.cpp$" AND NOT in_build_tree EQUAL 0)
      list(APPEND batched ${absolute})
    else()
      list(APPEND kept ${source})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/batches)
  set(index 0)
  set(content "")
  set(in_batch 0)
  foreach(source IN LISTS batched)
    file(RELATIVE_PATH relative ${folder} ${source})
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL QV_BATCH_SIZE)
      file(CONFIGURE OUTPUT ${folder}/${target}_${index}.cpp CONTENT "${content}" @ONLY)
      list(APPEND kept ${folder}/${target}_${index}.cpp)
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    file(CONFIGURE OUTPUT ${folder}/${target}_${index}.cpp CONTENT "${content}" @ONLY)
    list(APPEND kept ${folder}/${target}_${index}.cpp)
  endif()
  set_target_properties(${target} PROPERTIES SOURCES "${kept}")
  # GCC reads a batch's members as headers and warns when a class of one uses a type of an
  # anonymous namespace, a warning meant for headers shared between translation units.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

function(qv_test_target target)
  target_compile_options(${target} PRIVATE ${QV_TEST_COMPILE_OPTIONS})
  qv_batch_sources(${target})
  target_link_libraries(${target} PRIVATE qv_test_paths)
  if(QV_PCH)
    target_precompile_headers(${target} REUSE_FROM qv_test_pch)
  endif()
endfunction()

# The sanitizer tree builds and runs the tests of the code that reads outside input
# (files, what windows send, the network), where the sanitizers find what an ordinary
# run misses; every other test runs in the release tree only. Slow tests never run
# under the sanitizers, so that tree does not build them either.
# qv_test_wanted(<var> LABELS <labels...> [OUTSIDE_INPUT]) sets <var> to whether this
# tree builds such a test.
function(qv_test_wanted var)
  cmake_parse_arguments(W "OUTSIDE_INPUT" "" "LABELS" ${ARGN})
  set(wanted ON)
  if(QV_SANITIZE AND (NOT W_OUTSIDE_INPUT OR "slow" IN_LIST W_LABELS))
    set(wanted OFF)
  endif()
  set(${var} ${wanted} PARENT_SCOPE)
endfunction()

# qv_test(NAME <name> SOURCES <files...> DEPS <targets...> [LABELS <labels...>] [OUTSIDE_INPUT]
#         [ENVIRONMENT <VAR=value>])
# One GoogleTest executable, registered with CTest case by case. OUTSIDE_INPUT marks the
# tests that the sanitizer tree builds too (see qv_test_wanted); elsewhere nothing is made.
# ENVIRONMENT sets one variable for every case (a sanitizer's options, say).
function(qv_test)
  cmake_parse_arguments(T "OUTSIDE_INPUT" "NAME;ENVIRONMENT" "SOURCES;DEPS;LABELS" ${ARGN})
  set(input_flag)
  if(T_OUTSIDE_INPUT)
    set(input_flag OUTSIDE_INPUT)
  endif()
  qv_test_wanted(wanted LABELS ${T_LABELS} ${input_flag})
  if(NOT wanted)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main)
  qv_test_target(${T_NAME})
  set(labels ${T_LABELS})
  if(NOT labels)
    set(labels quick)
  endif()
  if(T_ENVIRONMENT)
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${labels}" ENVIRONMENT "${T_ENVIRONMENT}"
      DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${T_NAME} PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
