# Windows only: the bundle's editor in a plain top-level window of ours, on the
# shared direct host (a library), and the program of it, qn_window_host BUNDLE, which
# the Windows menu test starts and which serves by hand and from scripts
# (tools/menu-first-click.sh). Included wherever it is used; made once.
include(${CMAKE_CURRENT_LIST_DIR}/Vst3DirectHost.cmake)
if(NOT TARGET qn_vst3_window_host)
  add_library(qn_vst3_window_host STATIC ${CMAKE_CURRENT_LIST_DIR}/Vst3WindowHost.cpp)
  target_include_directories(qn_vst3_window_host SYSTEM
    PRIVATE ${QN_JUCE_PATCHED_DIR}/juce_audio_processors/format_types/VST3_SDK)
  target_link_libraries(qn_vst3_window_host PUBLIC qn_vst3_direct_host)
  add_executable(qn_window_host ${CMAKE_CURRENT_LIST_DIR}/WindowHostMain.cpp)
  target_link_libraries(qn_window_host PRIVATE qn_vst3_window_host ole32)
  target_link_options(qn_window_host PRIVATE -municode)
endif()
