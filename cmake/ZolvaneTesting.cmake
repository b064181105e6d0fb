# zolvane_add_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABEL label])
# Builds one GoogleTest binary and registers its tests with CTest one by one,
# so a failure names its case. LABEL is the CTest label (default unit; end-to-end
# tests pass e2e).
find_package(GTest REQUIRED)
include(GoogleTest)

function(zolvane_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  zolvane_warnings(${T_NAME})
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${T_LABEL})
endfunction()
