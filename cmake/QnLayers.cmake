# The layers of the framework and the update checker (base/, client/hw/, update/):
# each folder is one static library on top of the layers below it.

# One layer: every .cpp of the calling folder, on top of the layers below.
function(qn_add_hw_layer name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC ${ARGN})
  set_target_properties(${name} PROPERTIES
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  qn_check_hw_layer(${name})
endfunction()

# Every object of one layer in a shared library with the layers below it, linked
# with no symbol left undefined: a call from a layer into one above it stops the build.
set(qn_layer_check_source ${CMAKE_BINARY_DIR}/layer_check.cpp)
file(CONFIGURE OUTPUT ${qn_layer_check_source}
  CONTENT "// Nothing of its own: the layer's objects are the library.\n")
# The layers are the same sources on every platform: the check runs in the Linux trees
# only, sparing the Windows cross-build its slow links. qn_layer_checks builds them all
# (tools/test.sh builds it in the sanitizer tree that links a prebuilt JUCE, so the
# checks link with QN_JUCE_PREBUILT too).
if(NOT WIN32)
  add_custom_target(qn_layer_checks)
endif()
function(qn_check_hw_layer name)
  if(WIN32)
    return()
  endif()
  add_library(${name}_layer_check SHARED ${qn_layer_check_source})
  target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  target_link_options(${name}_layer_check PRIVATE -Wl,--no-undefined)
  add_dependencies(qn_layer_checks ${name}_layer_check)
endfunction()
