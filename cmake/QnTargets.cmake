# Helpers that keep test and benchmark targets uniform.
#   qn_add_test(<name> SOURCES ... LIBS ... [GUI [SCREEN <w>x<h>x<depth>]] [LOCK <resource>]
#               [FILTER <gtest filter>])
#     One GoogleTest binary; its cases are discovered into CTest (LOCK: no two
#     tests holding the same resource run at once; FILTER: only the cases it
#     matches, the others being run by tests of their own). GUI tests run
#     each on a private Xvfb server (tools/xvfb-test.sh) when Xvfb is present,
#     with a 1920x1080x24 screen unless SCREEN gives another.
#     Every test may write renders (PNGs to look at) into QN_RENDER_DIR,
#     <build>/renders.
#     Which X server a test may reach is decided in one place,
#     tests/support/TestDisplay.cpp, linked into every test and benchmark: none
#     at all without GUI, only its launcher's private server with GUI.
#   qn_add_sanitizer_test(<name> SOURCES ... LIBS ... [GUI])
#     The same, but only in the AddressSanitizer/UndefinedBehaviorSanitizer tree
#     (QN_ASAN or QN_UBSAN): a small program of the test sources that
#     tools/test.sh runs there, so that tree compiles those and nothing else.
#   qn_add_bench(<name> SOURCES ... LIBS ...)
#     One Google Benchmark program, built by default, never run by the tests.
# Test and benchmark programs compile as unity builds, eight sources to a
# translation unit: most of their compile time is the JUCE and GoogleTest code each
# source instantiates again, and this cuts the tests' build to about a third. Names
# at a test file's top level (its anonymous namespace and using-directives) are
# therefore seen by the files batched after it and must not clash with theirs.
# The framework's and the update checker's libraries (client/hw, update) are unity
# builds too; the engine (unit/) and the plug-in targets compile source by source.
# QN_UNITY=OFF compiles each source on its own.
include(CMakeParseArguments)

option(QN_UNITY "Compile the test and benchmark programs and the framework's and update checker's libraries as unity builds" ON)
set(QN_UNITY_BATCH_SIZE 8)

# Every target defined after it in the calling folder and below it is a unity build.
macro(qn_unity_build_folder)
  set(CMAKE_UNITY_BUILD ${QN_UNITY})
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QN_UNITY_BATCH_SIZE})
endmacro()

function(qn_batch_sources name)
  if(QN_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QN_UNITY_BATCH_SIZE})
    # A fixture in one file's anonymous namespace is a base of its tests' classes;
    # seen through the batch's #include, GCC takes that file for a header and warns.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Links the display guard into a test or benchmark program; opens_windows is 1
# for the GUI test binaries, 0 for every other program.
function(qn_use_test_display name opens_windows)
  target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/TestDisplay.cpp)
  target_compile_definitions(${name} PRIVATE QN_WINDOW_TESTS=${opens_windows})
endfunction()

# A path of the build machine as the test programs name it: the same path, except in
# the Windows cross-build, whose programs run under Wine and see the build
# machine's root as drive Z:.
function(qn_test_path out path)
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

function(qn_add_test name)
  cmake_parse_arguments(T "GUI" "SCREEN;LOCK;FILTER" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  qn_batch_sources(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  qn_test_path(render_dir "${CMAKE_BINARY_DIR}/renders")
  qn_test_path(source_dir "${CMAKE_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE QN_RENDER_DIR="${render_dir}")
  set(properties TIMEOUT 600 LABELS ${name} ENVIRONMENT "QN_SOURCE_DIR=${source_dir}")
  if(T_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_LOCK})
  endif()
  if(T_GUI)
    qn_use_test_display(${name} 1)
    find_program(XVFB_PROGRAM Xvfb)
    if(XVFB_PROGRAM)
      set(launcher ${CMAKE_SOURCE_DIR}/tools/xvfb-test.sh)
      if(T_SCREEN)
        list(APPEND launcher --screen ${T_SCREEN})
      endif()
      # Under Wine: Wine on the private server, one window test at a time (they
      # share one Wine prefix, tools/wine-run.sh).
      if(CMAKE_CROSSCOMPILING_EMULATOR)
        list(APPEND launcher ${CMAKE_CROSSCOMPILING_EMULATOR} --display)
        list(APPEND properties RESOURCE_LOCK wine_display)
      endif()
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
    endif()
  else()
    qn_use_test_display(${name} 0)
  endif()
  set(filter "")
  if(T_FILTER)
    set(filter TEST_FILTER ${T_FILTER})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST ${filter} PROPERTIES ${properties})
endfunction()

function(qn_add_sanitizer_test name)
  if(QN_ASAN OR QN_UBSAN)
    qn_add_test(${name} ${ARGN})
  endif()
endfunction()

function(qn_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  qn_batch_sources(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  qn_use_test_display(${name} 0)
endfunction()
