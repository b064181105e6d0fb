# cmake -DFILE=path -DSHA256=hex -P CheckSha256.cmake: fails unless the file has that hash.
file(SHA256 "${FILE}" actual)
if(NOT actual STREQUAL SHA256)
  message(FATAL_ERROR "${FILE}: sha256 ${actual}, expected ${SHA256}")
endif()
message(STATUS "${FILE}: sha256 ${actual}")
