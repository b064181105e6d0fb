# GoogleTest: Debian's prebuilt libgtest.a for the host's own architecture and string ABI, or
# compiled here from its sources (ZOLVANE_GTEST_SOURCE_DIR, Debian's /usr/src/googletest) for a
# target the prebuilt one does not fit. Either way the tests link GTest::gtest and
# GTest::gtest_main.
#
# zolvane_gtest_from_source(<name> OPTIONS <compile option>...) compiles another copy under its
# own name (<name>, <name>_main), for tests built with other code-generation options than the
# rest (the component's old-system build).
set(ZOLVANE_GTEST_SOURCE_DIR "" CACHE PATH
    "GoogleTest's sources, compiled instead of the prebuilt library")

function(zolvane_gtest_from_source name)
  cmake_parse_arguments(G "" "" "OPTIONS" ${ARGN})
  set(source_dir ${ZOLVANE_GTEST_SOURCE_DIR})
  if(NOT source_dir)
    set(source_dir /usr/src/googletest)
  endif()
  set(root ${source_dir}/googletest)
  if(NOT EXISTS ${root}/src/gtest-all.cc)
    message(FATAL_ERROR "no GoogleTest sources in ${source_dir}: install googletest")
  endif()
  add_library(${name} STATIC ${root}/src/gtest-all.cc)
  target_include_directories(${name} SYSTEM PUBLIC ${root}/include)
  target_include_directories(${name} PRIVATE ${root})
  target_compile_options(${name} PRIVATE ${G_OPTIONS})
  target_link_libraries(${name} PUBLIC Threads::Threads)
  add_library(${name}_main STATIC ${root}/src/gtest_main.cc)
  target_compile_options(${name}_main PRIVATE ${G_OPTIONS})
  target_link_libraries(${name}_main PUBLIC ${name})
endfunction()

if(ZOLVANE_GTEST_SOURCE_DIR)
  zolvane_gtest_from_source(zolvane_gtest)
  add_library(GTest::gtest ALIAS zolvane_gtest)
  add_library(GTest::gtest_main ALIAS zolvane_gtest_main)
else()
  find_package(GTest REQUIRED)
endif()
