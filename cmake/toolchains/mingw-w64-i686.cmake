# Cross build for 32-bit Windows (the hosts' WINNT_x86-msvc) with Debian's MinGW-w64, the
# win32-threads variant (g++-mingw-w64-i686-win32): with -static-libgcc -static-libstdc++ it
# needs no compiler runtime DLL, only the system's KERNEL32 and msvcrt.
#   cmake --preset windows-x86     (or -DCMAKE_TOOLCHAIN_FILE=<this file>)
# Test programs run under Wine (wine32), through tests/windows/wine-run.sh, which keeps one
# 32-bit prefix in the build tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZOLVANE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZOLVANE_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${ZOLVANE_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${ZOLVANE_MINGW_TRIPLE}-windres)
find_program(ZOLVANE_DLLTOOL ${ZOLVANE_MINGW_TRIPLE}-dlltool REQUIRED)
find_program(ZOLVANE_OBJDUMP ${ZOLVANE_MINGW_TRIPLE}-objdump REQUIRED)

# Libraries and headers of the target come from the MinGW tree only; programs (Python, the
# generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZOLVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One Wine prefix per build tree, made by the tests' setup fixture and ended (wineserver -k
# with that prefix) by their cleanup fixture.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../../tests/windows/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix)
