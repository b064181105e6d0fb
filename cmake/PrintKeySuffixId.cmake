# Prints the key suffix id of a key suffix file, the figure zolvane --version shows for libraries
# built from it, after the checks configure makes of the file (its owner, its folder, its form):
#   cmake -DKEY_SUFFIX_FILE=<file> -P cmake/PrintKeySuffixId.cmake
# The id goes to standard output alone; a refusal stops with a message and a non-zero status.
include(${CMAKE_CURRENT_LIST_DIR}/ZolvaneKeySuffix.cmake)
zolvane_trust_key_suffix_file("${KEY_SUFFIX_FILE}" trusted real error warnings)
if(NOT trusted)
  message(FATAL_ERROR "ZOLVANE_KEY_SUFFIX_FILE names a key suffix file that cannot be used: ${error}.")
endif()
zolvane_check_key_suffix_file("${KEY_SUFFIX_FILE}" ok hex error)
if(NOT ok)
  message(FATAL_ERROR "ZOLVANE_KEY_SUFFIX_FILE must name a file of ${ZOLVANE_KEY_SUFFIX_RULE}; ${error}.")
endif()
foreach(warning IN LISTS warnings)
  message(WARNING "${warning}")
endforeach()
zolvane_key_suffix_id("${hex}" id)
set(hex "")
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${id}")
