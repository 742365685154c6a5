# The test programs of the Windows cross-build (tools/build-win.sh), each run under
# Wine through CTest (tools/wine-run.sh is the toolchain's emulator; GUI programs
# run on a private Xvfb server as well). Only what is listed here is built for
# Windows: the sources must compile there (test support with a POSIX-only call
# gets a Windows form). To run another program under Wine, add it here.

# The bass circuit model and the enhancer engine (plain C++).
file(GLOB wine_bass_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/bass/*.cpp)
qn_add_test(kestrune_bass_tests SOURCES ${wine_bass_sources}
  ${CMAKE_CURRENT_SOURCE_DIR}/client/hw/HwAllocationCounter.cpp LIBS kestrune_bass)

file(GLOB wine_unit_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/unit/*.cpp)
set(wine_engine_sources ${wine_unit_sources})
list(FILTER wine_engine_sources EXCLUDE REGEX "/Lustrel[^/]*$")
qn_add_test(kestrune_engine_tests SOURCES ${wine_engine_sources}
  ${CMAKE_CURRENT_SOURCE_DIR}/client/hw/HwAllocationCounter.cpp LIBS kestrune_engine)

# The product: parameters, port, output hashes, preset round trips, its faceplate and
# display pane drawn headless, and its editor, which fits itself to the screen: under
# Wine without an X server the screen is 1024 x 768, so the editor's tests run on a
# private one large enough for its largest size (200 %), as headless Linux allows.
# On Windows the user's documents folder is a per-user registry entry, which
# TempHome redirects for the whole Wine prefix: the programs that use it hold the
# prefix's documents lock, each in a prefix of its own (the product's tests in the
# shared one, the framework's state tests in wine-state), so that the two run side by
# side.
set(wine_product_sources ${wine_unit_sources})
list(FILTER wine_product_sources INCLUDE REGEX "/Lustrel[^/]*$")
list(FILTER wine_product_sources EXCLUDE REGEX "/LustrelEditorTest.cpp$")
qn_add_test(lustrel_tests LOCK wine_documents SOURCES ${wine_product_sources}
  ${CMAKE_CURRENT_SOURCE_DIR}/client/hw/HwTestEnvironment.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/client/hw/HwAllocationCounter.cpp
  LIBS lustrel_unit)
qn_add_test(lustrel_editor_tests GUI SCREEN 3200x1800x24
  SOURCES unit/LustrelEditorTest.cpp client/hw/HwTestEnvironment.cpp LIBS lustrel_unit)
foreach(t lustrel_tests lustrel_editor_tests)
  target_compile_definitions(${t} PRIVATE "LUSTREL_PLUGIN_NAME=\"${LUSTREL_PLUGIN_NAME}\""
    "LUSTREL_VERSION=\"${PROJECT_VERSION}\"" "QN_MAKER_NAME=\"${QN_MAKER_NAME}\""
    "QN_MANUAL_SITE=\"${QN_MANUAL_SITE}\"")
endforeach()

# The framework's state: host state chunks, programs and A/B, user preset files.
# A prefix of their own (the emulator is the target's from its creation on).
set(qn_wine_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
set(CMAKE_CROSSCOMPILING_EMULATOR ${qn_wine_emulator} --prefix wine-state)
qn_add_test(quarnel_hw_state_tests LOCK wine_state_documents
  SOURCES
    client/hw/HostStateTest.cpp client/hw/PresetFileCheckTest.cpp client/hw/StateFuzzTest.cpp
    client/hw/StateHandOverTest.cpp client/hw/StateNumbersTest.cpp client/hw/UserPresetTest.cpp
    client/hw/ProgramsTest.cpp client/hw/CompareTest.cpp client/hw/HwTestEnvironment.cpp
  LIBS quarnel_hw)
set(CMAKE_CROSSCOMPILING_EMULATOR ${qn_wine_emulator})

# The update checker's Windows files: private folders, no reparse point followed,
# the installer started by the shell (with the links and folders that
# update/wine-fixtures.sh makes on the Unix side), and the checker from the check
# to the started installer (JUCE's message loop: a window, so a display). Both
# download and start the stand-in setup program built beside them.
add_executable(qn_fake_setup update/FakeSetup.cpp)
target_link_options(qn_fake_setup PRIVATE -municode)
# (The emulator is the target's from its creation on, and the test discovery takes it
# then: so it is set around the call.)
set(qn_wine_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_SOURCE_DIR}/update/wine-fixtures.sh ${qn_wine_emulator})
qn_add_test(quarnel_update_win_tests SOURCES update/WinFilesTest.cpp LIBS quarnel_update)
set(CMAKE_CROSSCOMPILING_EMULATOR ${qn_wine_emulator})
qn_add_test(quarnel_update_win_checker_tests GUI SOURCES update/WinCheckerTest.cpp LIBS quarnel_update)
foreach(t quarnel_update_win_tests quarnel_update_win_checker_tests)
  add_dependencies(${t} qn_fake_setup)
endforeach()
# A library holding the connection, which the checker's tests load and free.
add_library(qn_connection_probe SHARED update/ConnectionProbe.cpp)
target_link_libraries(qn_connection_probe PRIVATE quarnel_update)
set_target_properties(qn_connection_probe PROPERTIES PREFIX "")
add_dependencies(quarnel_update_win_checker_tests qn_connection_probe)
set_target_properties(qn_fake_setup qn_connection_probe quarnel_update_win_tests quarnel_update_win_checker_tests
  PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/update)

# The Windows bundle, loaded through JUCE's Windows VST3 hosting, which finds a
# plug-in by the library inside the bundle; its editor is drawn on a private X server.
if(TARGET LustrelPlugin_VST3)
  set(wine_bundle "$<TARGET_GENEX_EVAL:LustrelPlugin_VST3,$<TARGET_PROPERTY:LustrelPlugin_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
  include(${CMAKE_SOURCE_DIR}/tests/support/vst3host/Vst3DirectHost.cmake)
  qn_add_test(plugin_windows_tests GUI SCREEN 1920x1080x24 FILTER -HostedWindowsEditorInANewPrefix.*
    SOURCES plugin/windows/LustrelVst3WindowsTest.cpp plugin/windows/LustrelVst3WindowsLiveTest.cpp
      client/hw/HwTestEnvironment.cpp
    LIBS qn_juce qn_vst3_direct_host)
  # Helpers of the same names as the other file's, each in its own file.
  set_source_files_properties(plugin/windows/LustrelVst3WindowsLiveTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  add_dependencies(plugin_windows_tests LustrelPlugin_VST3)
  # The menu test also starts our host program, which shows the editor in a plain
  # Win32 window.
  include(${CMAKE_SOURCE_DIR}/tests/support/vst3host/Vst3WindowHost.cmake)
  add_dependencies(plugin_windows_tests qn_window_host)
  target_compile_definitions(plugin_windows_tests PRIVATE
    "QN_WINDOW_HOST=\"Z:$<TARGET_FILE:qn_window_host>\""
    "QN_PLUGIN_BUNDLE=\"Z:${wine_bundle}/Contents/x86_64-win/${LUSTREL_PLUGIN_NAME}.vst3\""
    "QN_BUNDLE_FOLDER=\"Z:${wine_bundle}\"" "QN_MAKER_NAME=\"${QN_MAKER_NAME}\"")
  # The menu after the pane is hidden and shown once more under a window manager, which
  # hands the focus and the pointer's window around in its own way (openbox, as a
  # desktop's would).
  find_program(QN_WINDOW_MANAGER openbox)
  if(XVFB_PROGRAM AND QN_WINDOW_MANAGER)
    add_test(NAME HostedWindowsEditor.UnderAWindowManager
      COMMAND ${CMAKE_SOURCE_DIR}/tools/xvfb-test.sh --screen 1920x1080x24 --window-manager ${QN_WINDOW_MANAGER}
              ${CMAKE_CROSSCOMPILING_EMULATOR} --display $<TARGET_FILE:plugin_windows_tests>
              --gtest_filter=HostedWindowsEditor.MainMenuOpensOnTheFirstClick*)
    set_tests_properties(HostedWindowsEditor.UnderAWindowManager PROPERTIES
      TIMEOUT 600 LABELS plugin_windows_tests RESOURCE_LOCK wine_display
      ENVIRONMENT "QN_SOURCE_DIR=Z:${CMAKE_SOURCE_DIR}")
    # The first alert box of a host's process, in a Wine prefix made for the run and
    # used in the session that made it, as on a new user's first start; under the
    # window manager, as on a desktop (without one, Wine waits 2 s for each managed
    # window it withdraws). The prefix is the test's own: it runs beside the others.
    add_test(NAME HostedWindowsEditorInANewPrefix.TheFirstAlertBoxOfAProcessIsDrawnAtOnce
      COMMAND ${CMAKE_SOURCE_DIR}/tools/xvfb-test.sh --screen 1920x1080x24 --window-manager ${QN_WINDOW_MANAGER}
              ${CMAKE_CROSSCOMPILING_EMULATOR} --display --new-prefix $<TARGET_FILE:plugin_windows_tests>
              --gtest_filter=HostedWindowsEditorInANewPrefix.*)
    set_tests_properties(HostedWindowsEditorInANewPrefix.TheFirstAlertBoxOfAProcessIsDrawnAtOnce PROPERTIES
      TIMEOUT 600 LABELS plugin_windows_tests ENVIRONMENT "QN_SOURCE_DIR=Z:${CMAKE_SOURCE_DIR}")
  endif()

  # The bundle in our own host of its VST3 interfaces, which loads the module inside
  # the bundle itself, as Windows hosts do, and handles its thread's window messages.
  # The conformance cases run in two processes, not one each (a Wine process start
  # costs more than most cases): every case in turn on a fresh instance of its own,
  # and every case in turn on one shared instance.
  include(${CMAKE_SOURCE_DIR}/tests/support/vst3host/Vst3DirectHost.cmake)
  qn_add_test(plugin_windows_direct_host_tests FILTER -Vst3/*
    SOURCES plugin/LustrelVst3DirectHostTest.cpp plugin/LustrelVst3ConformanceTest.cpp LIBS qn_vst3_direct_host)
  set_source_files_properties(plugin/LustrelVst3ConformanceTest.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(plugin_windows_direct_host_tests SYSTEM
    PRIVATE ${QN_JUCE_PATCHED_DIR}/juce_audio_processors/format_types/VST3_SDK)
  foreach(kind FreshInstance SharedInstance)
    add_test(NAME Vst3/${kind}.EveryCaseInTurn COMMAND plugin_windows_direct_host_tests --gtest_filter=Vst3/${kind}.*)
    set_tests_properties(Vst3/${kind}.EveryCaseInTurn PROPERTIES TIMEOUT 600 LABELS plugin_windows_direct_host_tests)
  endforeach()
  add_dependencies(plugin_windows_direct_host_tests LustrelPlugin_VST3)
  target_compile_definitions(plugin_windows_direct_host_tests PRIVATE "QN_DIRECT_BUNDLE=\"Z:${wine_bundle}\"")
endif()
