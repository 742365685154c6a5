# Cross-compiling for Windows x64 with Debian's MinGW-w64 (GCC, posix threads).
# QN_WIN_DEPS names the prefix of the static libraries built for it
# (tools/build-win.sh builds them into <build>/deps). Programs built here run under
# Wine through CMAKE_CROSSCOMPILING_EMULATOR (tools/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(qn_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   /usr/bin/${qn_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${qn_mingw}-g++-posix)
set(CMAKE_RC_COMPILER  /usr/bin/${qn_mingw}-windres)
set(CMAKE_AR           /usr/bin/${qn_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${qn_mingw}-ranlib CACHE FILEPATH "")

# Every library looked for comes from MinGW's own folder or the dependency prefix;
# CMake packages of the build machine (JUCE's, which only brings sources, CMake code
# and juceaide, a program that runs here) are found through their own *_DIR.
set(QN_WIN_DEPS "" CACHE PATH "Prefix of the static Windows libraries (libpng, libjpeg, libsodium, libcurl, GoogleTest)")
set(CMAKE_FIND_ROOT_PATH /usr/${qn_mingw} ${QN_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# No run-time DLLs of the compiler: the plug-in and the test programs import only
# Windows' own.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# M_PI and the other constants of <cmath>, which glibc gives every GNU C++ program
# and MinGW only on request.
set(CMAKE_C_FLAGS_INIT   "-D_USE_MATH_DEFINES")
set(CMAKE_CXX_FLAGS_INIT "-D_USE_MATH_DEFINES")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
