# The configure-time rules of the fingerprint's build constants, in script mode:
#   cmake -DZOLVANE_CMAKE_DIR=<cmake/> -DWORK_DIR=<scratch dir> -P BuildConstantsCheck.cmake
# Each case runs the check in a child cmake (a broken rule is a FATAL_ERROR, which ends
# the process), and expects a refusal that names the variable, or the byte values.
if(DEFINED CASE_CHILD)
  # Child: check one pair of values and print what the header would hold. The values
  # come through the environment, which keeps blanks at their ends (-D would trim them).
  include(${ZOLVANE_CMAKE_DIR}/ZolvaneBuildConstants.cmake)
  zolvane_check_fingerprint_constants("$ENV{CASE_SALT}" "$ENV{CASE_MASK}" bytes mask)
  message("salt={${bytes}} mask=${mask}")
  if(DEFINED CASE_HEADER)
    zolvane_write_fingerprint_constants("$ENV{CASE_SALT}" "$ENV{CASE_MASK}" "${CASE_HEADER}")
  endif()
  return()
endif()

set(failures 0)

function(run_case salt mask)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "CASE_SALT=${salt}" "CASE_MASK=${mask}"
            ${CMAKE_COMMAND} -DCASE_CHILD=1 -DZOLVANE_CMAKE_DIR=${ZOLVANE_CMAKE_DIR} ${ARGN}
            -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(case_rc "${rc}" PARENT_SCOPE)
  set(case_output "${out}${err}" PARENT_SCOPE)
endfunction()

function(expect_refused variable salt mask)
  run_case("${salt}" "${mask}")
  if(case_rc EQUAL 0)
    message(SEND_ERROR "salt \"${salt}\" mask \"${mask}\": accepted, expected a refusal")
  elseif(NOT case_output MATCHES "${variable} must be")
    message(SEND_ERROR "salt \"${salt}\" mask \"${mask}\": refusal does not name ${variable}:\n${case_output}")
  endif()
endfunction()

function(expect_accepted salt mask bytes mask_byte)
  run_case("${salt}" "${mask}")
  if(NOT case_rc EQUAL 0)
    message(SEND_ERROR "salt \"${salt}\" mask \"${mask}\": refused:\n${case_output}")
  elseif(NOT case_output MATCHES "salt={${bytes}} mask=${mask_byte}")
    message(SEND_ERROR "salt \"${salt}\" mask \"${mask}\": wrong values:\n${case_output}")
  endif()
endfunction()

# Salts that are not exactly 6 lowercase ASCII letters.
foreach(salt "" "qerlu" "qerluxz" "Qerlux" "qerluX" "qer1ux" "qer ux" "qer-ux" "qérlu")
  expect_refused(ZOLVANE_FINGERPRINT_SALT "${salt}" "0x5A")
endforeach()

# Masks that are not one byte in decimal or 0x-hex.
foreach(mask "" "256" "1000" "0x100" "-1" "0x" "5A" "0x5G" "1.5" "012" " 90" "90 " "0x5A5A")
  expect_refused(ZOLVANE_FINGERPRINT_MASK "qerlux" "${mask}")
endforeach()

# Accepted values, and the bytes they become.
expect_accepted("qerlux" "0x5A" "0x71;0x65;0x72;0x6c;0x75;0x78" "0x5a")
expect_accepted("abcdef" "0" "0x61;0x62;0x63;0x64;0x65;0x66" "0x0")
expect_accepted("zzzzzz" "255" "0x7a;0x7a;0x7a;0x7a;0x7a;0x7a" "0xff")
expect_accepted("aaaaaa" "0Xf" "0x61;0x61;0x61;0x61;0x61;0x61" "0xf")
expect_accepted("aaaaaa" "90" "0x61;0x61;0x61;0x61;0x61;0x61" "0x5a")

# The header carries the salt as byte values, never as the text itself.
file(MAKE_DIRECTORY ${WORK_DIR})
set(header ${WORK_DIR}/FingerprintConstants.h)
file(REMOVE ${header})
run_case("abcdef" "0x5A" "-DCASE_HEADER=${header}")
if(NOT case_rc EQUAL 0 OR NOT EXISTS ${header})
  message(SEND_ERROR "the header was not written:\n${case_output}")
else()
  file(READ ${header} content)
  string(FIND "${content}" "{0x61, 0x62, 0x63, 0x64, 0x65, 0x66}" at_bytes)
  string(FIND "${content}" "abcdef" at_text)
  string(FIND "${content}" "kFingerprintMask = 0x5a;" at_mask)
  if(at_bytes EQUAL -1 OR at_mask EQUAL -1 OR NOT at_text EQUAL -1)
    message(SEND_ERROR "unexpected header content:\n${content}")
  endif()
endif()
