# JUCE 7 from Debian's juce-modules-source. Its bundled zlib, FLAC and Ogg are
# stripped there, so zlib, curl and the image libraries are linked explicitly.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# qn_juce: every JUCE module the project uses, compiled exactly once. The modules
# are linked PRIVATE so their .cpp files compile into this library only; their
# definitions and include folders are re-exported to whoever links it.
add_library(qn_juce STATIC ${CMAKE_CURRENT_LIST_DIR}/qn_juce_anchor.cpp)
target_link_libraries(qn_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures juce::juce_graphics
    juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_dsp juce::juce_cryptography
  PUBLIC
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_CURL_LINUX_DEPS
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    ZLIB::ZLIB PkgConfig::SODIUM Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(qn_juce
  PUBLIC
    JUCE_USE_CURL=1 JUCE_WEB_BROWSER=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0 JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STANDALONE_APPLICATION=0 JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1 JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  INTERFACE $<TARGET_PROPERTY:qn_juce,COMPILE_DEFINITIONS>)
target_include_directories(qn_juce INTERFACE $<TARGET_PROPERTY:qn_juce,INCLUDE_DIRECTORIES>)
# One section per function and datum, so the plug-in's --gc-sections link can
# drop whatever of JUCE it never calls.
target_compile_options(qn_juce PRIVATE -ffunction-sections -fdata-sections)
set_target_properties(qn_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
