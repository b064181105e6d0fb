# The Windows build (included by the top-level CMakeLists.txt when cross-building for
# Windows): the layers the component is made of, the component ZolvaneTools.dll, and the
# tests that load it under Wine (tests/windows). The host runtime, the programs, the
# benchmarks and the GoogleTest suites are Linux-only: the DLL is tested by a Windows host
# of its own against the binary contract.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(FATAL_ERROR "The Windows component is the 32-bit one (WINNT_x86-msvc): use the "
                      "windows-x86 preset or cmake/toolchains/mingw-w64-i686.cmake.")
endif()
foreach(option ZOLVANE_SANITIZE ZOLVANE_BUILD_FUZZ ZOLVANE_BUILD_BENCH ZOLVANE_BUILD_SCRIPT_HOST)
  if(${option})
    message(STATUS "${option} has no meaning for the Windows component and is ignored")
  endif()
endforeach()

# Generators and the tests' oracle run on the build machine.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# NSPR's headers are the build machine's: only its types and declarations are used (the
# Linux prcpucfg.h describes i386, whose sizes are Win32's), never its libraries. The
# functions come from the host's nspr4.dll, through the import library of xpcom/windows.
find_path(ZOLVANE_NSPR_INCLUDE_DIR prtypes.h PATHS /usr/include/nspr PATH_SUFFIXES nspr
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZOLVANE_NSPR_INCLUDE_DIR)
  message(FATAL_ERROR "NSPR's headers (prtypes.h) were not found: install libnspr4-dev or set "
                      "ZOLVANE_NSPR_INCLUDE_DIR to the folder holding prtypes.h.")
endif()
# The layers link PkgConfig::NSPR as on Linux; here it stands for the headers alone.
add_library(PkgConfig::NSPR INTERFACE IMPORTED)
target_include_directories(PkgConfig::NSPR SYSTEM INTERFACE ${ZOLVANE_NSPR_INCLUDE_DIR})

# No compiler runtime DLL: the C++ runtime and libgcc are linked in, and the DLL needs only
# KERNEL32, msvcrt and the host's two DLLs.
# No time stamp in the PE header: two links of one commit are the same bytes, and a DLL stamped
# later equals the one built with the suffix.
set(ZOLVANE_WINDOWS_LINK_OPTIONS -static-libgcc -static-libstdc++ LINKER:--no-undefined
    LINKER:--no-insert-timestamp)

if(ZOLVANE_BUILD_TESTS)
  enable_testing()
endif()

add_subdirectory(xpcom)
add_subdirectory(glue)
add_subdirectory(bytes)
add_subdirectory(digest)
add_subdirectory(cipher)
add_subdirectory(sealing)
add_subdirectory(component)
if(ZOLVANE_BUILD_TESTS)
  add_subdirectory(tests/windows)
endif()
