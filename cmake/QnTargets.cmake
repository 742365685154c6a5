# Helpers that keep test and benchmark targets uniform.
#   qn_add_test(<name> SOURCES ... LIBS ... [GUI])
#     One GoogleTest binary; its cases are discovered into CTest. GUI tests run
#     under xvfb-run when it is present.
#   qn_add_bench(<name> SOURCES ... LIBS ...)
#     One Google Benchmark program, built by default, never run by the tests.
include(CMakeParseArguments)

function(qn_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  set(launcher "")
  if(T_GUI)
    find_program(XVFB_RUN xvfb-run)
    if(XVFB_RUN)
      set(launcher ${XVFB_RUN} -a -s "-screen 0 1920x1080x24")
    endif()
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
