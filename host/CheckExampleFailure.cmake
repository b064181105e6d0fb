# Runs the example on a missing library and checks its load-stage exit status (2) and
# message. Usage: cmake -DPROGRAM=... -DLIBRARY=... -P CheckExampleFailure.cmake
execute_process(COMMAND ${PROGRAM} hello ${LIBRARY}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 2)
  message(FATAL_ERROR "expected exit status 2 (load), got ${status}; stderr: ${err}")
endif()
if(NOT out STREQUAL "")
  message(FATAL_ERROR "expected nothing on stdout, got: ${out}")
endif()
string(FIND "${err}" "NS_ERROR_FILE_NOT_FOUND" has_code)
string(FIND "${err}" "no such file: ${LIBRARY}" has_message)
if(has_code LESS 0 OR has_message LESS 0)
  message(FATAL_ERROR "stderr lacks the code or the message: ${err}")
endif()
