# Our own host of the bundle's VST3 interfaces, for the benchmarks and the tests on
# Linux and Windows, and under the tests' view host (the SDK's headers from JUCE's
# copy; the interface identifiers come with JUCE's VST3 hosting in qn_juce): the
# module and its instances (Vst3Module), and the host that plays them.
# Included wherever it is used; made once.
if(NOT TARGET qn_vst3_direct_host)
  add_library(qn_vst3_direct_host STATIC
    ${CMAKE_SOURCE_DIR}/tests/support/vst3host/Vst3DirectHost.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/vst3host/Vst3Module.cpp)
  target_include_directories(qn_vst3_direct_host SYSTEM
    PRIVATE ${QN_JUCE_PATCHED_DIR}/juce_audio_processors/format_types/VST3_SDK)
  target_link_libraries(qn_vst3_direct_host PUBLIC qn_juce ${CMAKE_DL_LIBS})
endif()
