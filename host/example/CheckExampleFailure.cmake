# Runs the example with ARGS (a ;-list) and checks that it stops with exit status STATUS,
# prints nothing on stdout, and names every text of EXPECT (a ;-list) on stderr.
# Usage: cmake -DPROGRAM=... -DARGS=... -DSTATUS=... -DEXPECT=... -P CheckExampleFailure.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "expected exit status ${STATUS}, got ${status}; stderr: ${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "expected nothing on stdout, got: ${out}")
endif()
foreach(text IN LISTS EXPECT)
  string(FIND "${err}" "${text}" found)
  if(found LESS 0)
    message(FATAL_ERROR "stderr lacks \"${text}\": ${err}")
  endif()
endforeach()
