# Linux_x86-gcc3: 32-bit x86 with the host's multilib GCC (g++ -m32), on the same machine,
# so the tests run natively. The i386 libraries come from Debian's multiarch folders; the one
# development package that cannot sit beside its amd64 twin (NSPR) gets a pkg-config file made
# in the build tree (cmake/ZolvaneMultiarch.cmake), and GoogleTest is compiled from its sources.
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Read by cmake/ZolvaneMultiarch.cmake and by the package rules (cmake/ZolvaneInstall.cmake).
set(ZOLVANE_MULTIARCH i386-linux-gnu)
set(ZOLVANE_DEBIAN_ARCHITECTURE i386)
set(ZOLVANE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, compiled for this target (Debian's libgtest.a is amd64)")
