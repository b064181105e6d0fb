# zolvane_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS label ...])
# Builds one GoogleTest binary and registers its tests with CTest one by one,
# so a failure names its case. LABELS defaults to "unit" (end-to-end tests say "e2e").
# GTest itself is found once, by the top-level CMakeLists.txt.
include(GoogleTest)

function(zolvane_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  zolvane_warnings(${T_NAME})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${T_LABELS}")
endfunction()

# zolvane_sources_of(<target> <var>): the target's sources as absolute paths, for a test build
# of the same code compiled with other settings.
function(zolvane_sources_of target var)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(absolute)
  foreach(source IN LISTS sources)
    if(NOT IS_ABSOLUTE "${source}")
      set(source ${source_dir}/${source})
    endif()
    list(APPEND absolute ${source})
  endforeach()
  set(${var} ${absolute} PARENT_SCOPE)
endfunction()
