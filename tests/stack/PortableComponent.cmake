# zolvane_portable_component(<name> LIBS <lib>... LINK_OPTIONS <option>...): the testing build
# of the component for the skewed-stack tests. The shipped objects of every layer and its slot
# (component/CMakeLists.txt) but the digest, whose sources are built for the floor once more with
# the test seams in (zdigest_testing), and PortableSha1.cpp, which forces the portable SHA-1 at
# load. LIBS and LINK_OPTIONS are the target's, as for ZolvaneTools.
function(zolvane_portable_component name)
  cmake_parse_arguments(P "" "" "LIBS;LINK_OPTIONS" ${ARGN})
  zolvane_floor_objects(zdigest_testing ${name}_digest)
  set(objects)
  foreach(layer xpcomglue zcipher zsealing zcomponent_objects)
    list(APPEND objects $<TARGET_OBJECTS:${layer}_floor>)
  endforeach()
  if(TARGET zcomponent_floor_runtime)
    list(APPEND objects $<TARGET_OBJECTS:zcomponent_floor_runtime>)
  endif()
  # The module's own key suffix slot, stamped after the link as the shipped library's is.
  add_library(${name} MODULE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PortableSha1.cpp ${objects}
                             $<TARGET_OBJECTS:${name}_digest>
                             ${PROJECT_SOURCE_DIR}/component/KeySuffixSlot.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/digest/include
                                             ${PROJECT_SOURCE_DIR}/digest/testing/include
                                             ${PROJECT_SOURCE_DIR}/component
                                             $<TARGET_PROPERTY:zsealing,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PRIVATE ZOLVANE_DIGEST_TESTING)
  target_compile_options(${name} PRIVATE ${ZOLVANE_FLOOR_OPTIONS})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_link_options(${name} PRIVATE ${P_LINK_OPTIONS})
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "")
  endif()
  zolvane_warnings(${name})
  zolvane_stamp_after_link(${name})
endfunction()
