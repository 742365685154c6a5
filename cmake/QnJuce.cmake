# JUCE 7 from Debian's juce-modules-source. Its bundled zlib, FLAC and Ogg are
# stripped there, so zlib, curl and the image libraries are linked explicitly.
# On Windows (cross-built with MinGW, tools/build-win.sh) the same libraries come
# static from the dependency prefix; JUCE itself reaches the network through
# WinINet there, and only the update checker links libcurl.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)
if(WIN32)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  find_package(CURL CONFIG REQUIRED)
  set(qn_juce_system_libs PNG::PNG JPEG::JPEG CURL::libcurl)
else()
  set(qn_juce_system_libs juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# JUCE's juce_core, juce_events, juce_graphics, juce_gui_basics, juce_audio_processors and
# juce_audio_plugin_client (the VST3 wrapper), patched. The modules are copied into
# the build tree, the patches in cmake/patches are applied to the copies in this
# order, and the copies are what every target compiles and includes. A patch that
# no longer applies (a new JUCE in the distribution) stops the configure: it must be
# looked at, never dropped silently. Every patch also has its line in
# THIRD-PARTY-NOTICES.txt: its file name, then what it changes (a test compares the two lists).
set(QN_JUCE_PATCHES
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3Common-mapping-by-reference.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-oversize-blocks-in-slices.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-state-trailer-size.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-hidden-midi-controller-params.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-message-thread-hold.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-set-state-flag-atomic.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_LinuxMessageThread-wait-for-events.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_MessageManager-lock-signal-outlives-wait.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_linux-run-loop-read-ahead-window-events.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-queued-window-events.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_linux-opaque-window-repaint-without-clear.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-midi-mapping-bounds.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-minimum-size-query.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_linux-x-error-trap.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_MessageManager-scoped-initialiser-lock.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_PluginHostType-wrapper-type-atomic.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_JPEGLoader-mingw-system-libjpeg-boolean.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-midi-controller-stand-ins-on-request.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_AudioProcessorValueTreeState-listeners-unlocked-when-none.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_AudioParameterFloat-normalised-value-kept.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-size-check-keeps-the-size.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_win32-vblank-fallback-tick.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_win32-message-callback-lock.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_win32-message-window-without-desktop.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_posix-child-processes-spawned.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_linux-dark-mode-asked-on-request.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-process-beside-preparation.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-attach-takes-the-editor-size.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-restored-state-read-back.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-bus-count-refusal.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_VST3_Wrapper-call-sample-size-refusal.patch
  ${CMAKE_CURRENT_LIST_DIR}/patches/juce_win32-virtual-desktop-manager-in-process.patch)
set(QN_JUCE_PATCHED_MODULES juce_core juce_events juce_graphics juce_gui_basics juce_audio_processors juce_audio_plugin_client)
set(QN_JUCE_PATCHED_DIR ${CMAKE_BINARY_DIR}/juce-patched)
find_program(QN_PATCH_PROGRAM patch)
if(NOT QN_PATCH_PROGRAM)
  message(FATAL_ERROR "JUCE: the 'patch' program is needed to patch JUCE (tools/setup.sh installs it)")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QN_JUCE_PATCHES})

set(qn_juce_stamp_text "${JUCE_MODULES_DIR} ${QN_JUCE_PATCHED_MODULES} ${JUCE_VERSION}")
foreach(p ${QN_JUCE_PATCHES})
  file(SHA256 ${p} h)
  string(APPEND qn_juce_stamp_text " ${h}")
endforeach()
set(qn_juce_stamp ${QN_JUCE_PATCHED_DIR}/patched.stamp)
set(qn_juce_stamp_old "")
if(EXISTS ${qn_juce_stamp})
  file(READ ${qn_juce_stamp} qn_juce_stamp_old)
endif()
if(NOT qn_juce_stamp_old STREQUAL qn_juce_stamp_text)
  file(REMOVE_RECURSE ${QN_JUCE_PATCHED_DIR})
  foreach(m ${QN_JUCE_PATCHED_MODULES})
    file(COPY ${JUCE_MODULES_DIR}/${m} DESTINATION ${QN_JUCE_PATCHED_DIR})
  endforeach()
  foreach(p ${QN_JUCE_PATCHES})
    execute_process(
      COMMAND ${QN_PATCH_PROGRAM} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch
              --reject-file=- -d ${QN_JUCE_PATCHED_DIR} -i ${p}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      file(REMOVE_RECURSE ${QN_JUCE_PATCHED_DIR})
      message(FATAL_ERROR "JUCE: ${p} does not apply to ${JUCE_MODULES_DIR} (JUCE ${JUCE_VERSION}).\n"
        "${out}${err}"
        "Check whether this JUCE still needs the change, then update or remove the patch.")
    endif()
  endforeach()
  file(WRITE ${qn_juce_stamp} "${qn_juce_stamp_text}")
  message(STATUS "JUCE: ${QN_JUCE_PATCHED_MODULES} patched in ${QN_JUCE_PATCHED_DIR}")
endif()

# The modules' sources come from the copies (the plug-in wrappers' sources too, which
# JUCE keeps in targets of their own); their headers too, since the copies' folder
# comes first on every target's include path.
foreach(t ${QN_JUCE_PATCHED_MODULES} juce_audio_plugin_client_utils juce_audio_plugin_client_VST3)
  if(NOT TARGET ${t})
    message(FATAL_ERROR "JUCE: no target ${t}; cannot use the patched copy")
  endif()
  get_target_property(qn_juce_sources ${t} INTERFACE_SOURCES)
  if(NOT qn_juce_sources)
    continue()
  endif()
  set(qn_juce_patched_sources "")
  foreach(f ${qn_juce_sources})
    set(g "${f}")
    foreach(m ${QN_JUCE_PATCHED_MODULES})
      string(REPLACE "${JUCE_MODULES_DIR}/${m}/" "${QN_JUCE_PATCHED_DIR}/${m}/" g "${g}")
    endforeach()
    if(g STREQUAL f)
      message(FATAL_ERROR "JUCE: ${f} is not in a patched module; cannot use the patched copy")
    endif()
    list(APPEND qn_juce_patched_sources "${g}")
  endforeach()
  set_target_properties(${t} PROPERTIES INTERFACE_SOURCES "${qn_juce_patched_sources}")
endforeach()
include_directories(BEFORE ${QN_JUCE_PATCHED_DIR})

# QN_JUCE_PREBUILT names a libqn_juce.a another tree of this source built already
# (same modules, patches and definitions, any optimisation); qn_juce then links it
# instead of compiling the modules again. tools/test.sh gives the sanitizer tree
# that leaves JUCE uninstrumented the normal tree's.
set(QN_JUCE_PREBUILT "" CACHE FILEPATH "A libqn_juce.a built by another tree of this source, linked instead of compiling JUCE")

# qn_juce: every JUCE module the project uses, compiled exactly once. The modules
# are linked PRIVATE so their .cpp files compile into this library only; their
# definitions and include folders are re-exported to whoever links it.
set(qn_juce_modules juce_core juce_events juce_data_structures juce_graphics juce_gui_basics
  juce_gui_extra juce_audio_basics juce_audio_formats juce_audio_processors juce_dsp juce_cryptography)
list(TRANSFORM qn_juce_modules PREPEND juce:: OUTPUT_VARIABLE qn_juce_module_targets)
set(qn_juce_libs ${qn_juce_system_libs} ZLIB::ZLIB PkgConfig::SODIUM Threads::Threads ${CMAKE_DL_LIBS})
add_library(qn_juce STATIC ${CMAKE_CURRENT_LIST_DIR}/qn_juce_anchor.cpp)
target_link_libraries(qn_juce
  PRIVATE ${qn_juce_module_targets}
  PUBLIC juce::juce_recommended_config_flags ${qn_juce_libs})
# A prebuilt archive is a library of its own that needs what the modules need (libpng,
# libjpeg, freetype and the rest): so told, CMake puts those after it on every link
# line, the plug-in's too, whose JUCE targets name libpng and libjpeg themselves and
# would otherwise keep them ahead of it. A linker reads each archive once and, with
# --as-needed (Debian's default), drops a shared library nothing before it called.
if(QN_JUCE_PREBUILT)
  add_library(qn_juce_prebuilt STATIC IMPORTED)
  set_target_properties(qn_juce_prebuilt PROPERTIES
    IMPORTED_LOCATION ${QN_JUCE_PREBUILT}
    INTERFACE_LINK_LIBRARIES "$<LINK_ONLY:${qn_juce_module_targets}>;${qn_juce_libs}")
  target_link_libraries(qn_juce PUBLIC qn_juce_prebuilt)
endif()
target_compile_definitions(qn_juce
  PUBLIC
    JUCE_USE_CURL=1 JUCE_WEB_BROWSER=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0 JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_PLUGINHOST_VST3=1 JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  INTERFACE $<TARGET_PROPERTY:qn_juce,COMPILE_DEFINITIONS>)
# System headers to the targets that use them: what JUCE's headers would warn about
# is JUCE's, and stays out of the project's warnings (cmake/QnWarnings.cmake).
target_include_directories(qn_juce SYSTEM INTERFACE $<TARGET_PROPERTY:qn_juce,INCLUDE_DIRECTORIES>)
# One section per function and datum, so the plug-in's --gc-sections link can
# drop whatever of JUCE it never calls.
target_compile_options(qn_juce PRIVATE -ffunction-sections -fdata-sections)
# Two notes JUCE's own sources print that ask nothing of this project: its curl code
# reads a length through a libcurl call deprecated since 7.55, and under MinGW it
# says it draws text through GDI, not DirectWrite.
target_compile_options(qn_juce PRIVATE -Wno-deprecated-declarations $<$<BOOL:${MINGW}>:-Wno-cpp>)
set_target_properties(qn_juce PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

if(QN_JUCE_PREBUILT)
  if(NOT EXISTS ${QN_JUCE_PREBUILT})
    message(FATAL_ERROR "JUCE: QN_JUCE_PREBUILT names ${QN_JUCE_PREBUILT}, which does not exist")
  endif()
  foreach(m ${qn_juce_modules})
    get_target_property(qn_juce_sources ${m} INTERFACE_SOURCES)
    foreach(f ${qn_juce_sources})
      if(f MATCHES "\\.(c|cpp|cxx|mm)$")
        set_source_files_properties(${f} PROPERTIES HEADER_FILE_ONLY ON)
      endif()
    endforeach()
  endforeach()
  message(STATUS "JUCE: linking ${QN_JUCE_PREBUILT} instead of compiling the modules")
endif()
