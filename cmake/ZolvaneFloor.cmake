# The oldest system the shipped component loads on: within manylinux1 (glibc 2.5, libstdc++
# 6.0.8, i.e. GLIBCXX 3.4.8 and CXXABI 1.3.1, libgcc of GCC 4.2.0), the systems the 1.9 hosts
# ran on. What today's toolchain would need instead, and what removes it:
#
#   need                        from                            removed by
#   GLIBC_2.14 (x86-64)         memcpy, in any struct copy      .symver to GLIBC_2.2.5
#                                                               (component/floor/OldSystemFloor.h)
#   GLIBC_2.32                  __libc_single_threaded, read    renamed to our own flag
#                               by libstdc++'s inline counts    (component/floor/OldSystemFloor.h)
#   GLIBCXX_3.4.21              the C++11 std::string           -D_GLIBCXX_USE_CXX11_ABI=0
#                                                               (the reference-counted string)
#   GLIBCXX_3.4.21              length_error(const char*)       a std::string argument
#                                                               (sealing/SealedText.cpp)
#   CXXABI_1.3.9                sized operator delete           -fno-sized-deallocation
#   (a DT_HASH table)           loaders without GNU hash        -Wl,--hash-style=both
#
# Only the objects of the shipped module are built this way. The same sources are built once
# more, with today's string ABI, into the static libraries the tests, benchmarks and fuzzers
# link: those link prebuilt C++ libraries of today's ABI (GoogleTest, Google Benchmark,
# SpiderMonkey), and the layers' own interfaces pass std::string. The shipped objects are tested
# as they ship by the end-to-end tests (loaded through the host runtime, symbol versions,
# install) and by the secret search built against them (tests/component/CMakeLists.txt).

set(ZOLVANE_FLOOR_HEADER ${PROJECT_SOURCE_DIR}/component/floor/OldSystemFloor.h)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The string ABI alone: what a test linking the shipped objects must share with them (the
  # test toolkit replaces the sized delete too, so tests keep sized deallocation).
  set(ZOLVANE_FLOOR_STRING_ABI -D_GLIBCXX_USE_CXX11_ABI=0)
  set(ZOLVANE_FLOOR_OPTIONS
    ${ZOLVANE_FLOOR_STRING_ABI} -fno-sized-deallocation "SHELL:-include ${ZOLVANE_FLOOR_HEADER}")
  set(ZOLVANE_FLOOR_LINK_OPTIONS "LINKER:--hash-style=both")
else()
  # Elsewhere nothing of the above applies (no versioned C library, no ELF hash tables): the
  # shipped objects are built like the others.
  set(ZOLVANE_FLOOR_STRING_ABI)
  set(ZOLVANE_FLOOR_OPTIONS)
  set(ZOLVANE_FLOOR_LINK_OPTIONS)
endif()

# zolvane_floor_objects(<target> <name> [OPTIONS <option>...]): an OBJECT library <name> of
# <target>'s sources, with its include folders, definitions, options and usage requirements,
# built for the floor (ZOLVANE_FLOOR_OPTIONS, or the OPTIONS given).
function(zolvane_floor_objects target name)
  cmake_parse_arguments(F "" "" "OPTIONS" ${ARGN})
  if(NOT F_OPTIONS)
    set(F_OPTIONS ${ZOLVANE_FLOOR_OPTIONS})
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(absolute)
  foreach(source ${sources})
    if(IS_ABSOLUTE "${source}" OR source MATCHES "^\\$<")
      list(APPEND absolute "${source}")
    else()
      list(APPEND absolute "${source_dir}/${source}")
    endif()
  endforeach()
  add_library(${name} OBJECT ${absolute})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${name} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${name} PRIVATE ${F_OPTIONS})
endfunction()
