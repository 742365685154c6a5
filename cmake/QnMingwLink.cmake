# The Windows cross-build's programs and DLLs other than the plug-in bundle link with
# LLVM's linker (tools/mingw-lld.sh as GCC's wrapper of its link step): each of them
# links JUCE statically, which takes GNU ld 10 to 20 s a program and lld well under a
# second. The bundle, the one thing shipped, keeps GNU ld (a module library, whose
# flags are left alone). QN_MINGW_LLD=OFF links everything with GNU ld.
option(QN_MINGW_LLD "Windows cross-build: link the test programs and helper DLLs with lld" ON)
if(MINGW AND CMAKE_CROSSCOMPILING AND QN_MINGW_LLD)
  find_program(QN_LLD ld.lld)
  if(NOT QN_LLD)
    message(FATAL_ERROR "QN_MINGW_LLD: no ld.lld (Debian's lld, which tools/setup-win.sh installs); "
                        "or configure with -DQN_MINGW_LLD=OFF")
  endif()
  set(qn_lld_wrapper "-wrapper \"${CMAKE_SOURCE_DIR}/tools/mingw-lld.sh,${QN_LLD}\"")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${qn_lld_wrapper}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " ${qn_lld_wrapper}")
endif()
