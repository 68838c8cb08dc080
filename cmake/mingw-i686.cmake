# Cross build of the 32-bit Windows console program with Debian's
# MinGW-w64 (package g++-mingw-w64-i686-posix):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
# Everything is linked statically, so etrail.exe needs no DLL beside the
# system's own. Tests run under Wine (tests/windows/wine-run.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ETRAIL_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ETRAIL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ETRAIL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ETRAIL_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ETRAIL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A 64-bit time_t, as with every newer Windows C runtime: MinGW's default
# for 32-bit msvcrt.dll programs is 32 bits, which ends in January 2038.
set(CMAKE_C_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT=1")
set(CMAKE_CXX_FLAGS_INIT "-D__MINGW_USE_VC2005_COMPAT=1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs, and GoogleTest's discovery of their tests, run under Wine
# in a prefix of the build directory's own.
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" bash "${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh")
