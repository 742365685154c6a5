# Helpers that keep test and benchmark targets uniform.
#   qn_add_test(<name> SOURCES ... LIBS ... [GUI])
#     One GoogleTest binary; its cases are discovered into CTest. GUI tests run
#     each on a private Xvfb server (tools/xvfb-test.sh) when Xvfb is present.
#     Every test may write renders (PNGs to look at) into QN_RENDER_DIR,
#     <build>/renders.
#   qn_add_bench(<name> SOURCES ... LIBS ...)
#     One Google Benchmark program, built by default, never run by the tests.
include(CMakeParseArguments)

function(qn_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE QN_RENDER_DIR="${CMAKE_BINARY_DIR}/renders")
  set(launcher "")
  if(T_GUI)
    find_program(XVFB_PROGRAM Xvfb)
    if(XVFB_PROGRAM)
      set(launcher ${CMAKE_SOURCE_DIR}/tools/xvfb-test.sh)
    endif()
  else()
    # Tests without a window never reach an X server, not even one that happens
    # to run on :0, where JUCE connects when DISPLAY is unset.
    set(launcher ${CMAKE_COMMAND} -E env DISPLAY=:none)
  endif()
  if(launcher)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${launcher})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 600 LABELS ${name} ENVIRONMENT "QN_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

function(qn_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
