# Compiler warnings for the project's own code: JUCE's recommended set
# (juce::juce_recommended_warning_flags) with -Wconversion on top, on every library
# and program defined under the given folders. JUCE's own sources are left as they
# are: its library (qn_juce), the plug-in targets JUCE's CMake functions make (they
# compile JUCE's wrappers) and the resource packs juceaide generates. JUCE's headers
# are system headers to the project's targets (cmake/QnJuce.cmake), so what JUCE's
# headers would warn about stays out of the log too.
#
# qn_enable_warnings(<dir>...) runs after every target exists, and before the
# precompiled headers are set up (a precompiled header is made with the options
# of the targets that share it). It uses cmake/QnPch.cmake's target walk.
option(QN_WARNINGS "Turn on the compiler warnings for the project's own code" ON)
# tools/test.sh turns this on, so a warning in our code fails the test run.
option(QN_WERROR "Treat the warnings of the project's own code as errors" OFF)

set(QN_WARNING_FLAGS -Wconversion)
if(QN_WERROR)
  list(APPEND QN_WARNING_FLAGS -Werror)
endif()

function(qn_enable_warnings)
  if(NOT QN_WARNINGS)
    return()
  endif()
  qn_own_targets_under(targets ${ARGN})
  foreach(t ${targets})
    get_target_property(juce_plugin ${t} JUCE_IS_PLUGIN)
    get_target_property(sources ${t} SOURCES)
    if(juce_plugin OR sources MATCHES "/juce_binarydata_")
      continue()
    endif()
    target_link_libraries(${t} PRIVATE juce::juce_recommended_warning_flags)
    target_compile_options(${t} PRIVATE ${QN_WARNING_FLAGS})
    # GoogleTest's assertions expand to an if-else of their own, so an assertion as
    # the body of an unbraced if reads to GCC as an ambiguous else.
    get_target_property(links ${t} LINK_LIBRARIES)
    if(links MATCHES "GTest::")
      target_compile_options(${t} PRIVATE -Wno-dangling-else)
    endif()
  endforeach()
endfunction()
