# The rules for the key suffix file, checked in script mode: which files are accepted, that the
# refusal names the setting and the rule and never the value, and that a created file is valid,
# owner-only and fresh each time.
# Usage: cmake -DZOLVANE_CMAKE_DIR=<repo>/cmake -DWORK_DIR=<scratch> -P KeySuffixConfigTest.cmake
include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)

set(failures 0)
# expect(<if-condition as text> <description>)
macro(expect condition what)
  cmake_language(EVAL CODE "
    if(NOT (${condition}))
      message(SEND_ERROR [=[FAILED: ${what}]=])
      math(EXPR failures \"\${failures} + 1\")
    endif()")
endmacro()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

# Fixtures as hex, so that every byte is exact. 45 characters with a quote, a backslash, a
# semicolon and brackets, which must be accepted and come back as the same bytes.
set(valid_text [==[A "quoted" \back\slash; [brackets] ${not} ok~]==])
string(LENGTH "${valid_text}" valid_length)
expect("valid_length EQUAL 45" "the valid fixture has 45 characters")
string(HEX "${valid_text}" valid_hex)

function(write_fixture name hex)
  # Byte by byte from the hex digits (no fixture holds a NUL, which CMake strings cannot).
  set(digits "${hex}")
  string(LENGTH "${digits}" count)
  set(content "")
  set(position 0)
  while(position LESS count)
    string(SUBSTRING "${digits}" ${position} 2 pair)
    math(EXPR code "0x${pair}")
    if(code EQUAL 0)
      message(FATAL_ERROR "fixtures cannot hold NUL")
    endif()
    string(ASCII ${code} character)
    string(APPEND content "${character}")
    math(EXPR position "${position} + 2")
  endwhile()
  file(WRITE "${WORK_DIR}/${name}" "${content}")
endfunction()

string(SUBSTRING "${valid_hex}" 0 88 hex44)
string(SUBSTRING "${valid_hex}" 2 88 tail44)
set(cases
  # name              hex content                   accepted
  "valid            ${valid_hex}                    TRUE"
  "valid_newline    ${valid_hex}0a                  TRUE"
  "short            ${hex44}                        FALSE"
  "short_newline    ${hex44}0a                      FALSE"
  "long             ${valid_hex}41                  FALSE"
  "two_newlines     ${valid_hex}0a0a                FALSE"
  "crlf             ${valid_hex}0d0a                FALSE"
  "leading_newline  0a${valid_hex}                  FALSE"
  "tab              09${tail44}                     FALSE"
  "delete           7f${tail44}                     FALSE"
  "high_byte        c3${tail44}                     FALSE"
  "tilde_and_blank  7e20${hex44}                    FALSE"
)
foreach(case IN LISTS cases)
  string(REGEX REPLACE " +" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 hex)
  list(GET fields 2 accepted)
  write_fixture(${name} ${hex})
  zolvane_check_key_suffix_file("${WORK_DIR}/${name}" ok read_hex error)
  if(accepted)
    expect("ok" "${name} is accepted (${error})")
    expect("read_hex STREQUAL valid_hex" "${name} reads back as the same 45 bytes")
  else()
    expect("NOT ok" "${name} is refused")
    expect("read_hex STREQUAL \"\"" "${name} yields no value")
    expect("NOT error STREQUAL \"\"" "${name} says why")
  endif()
endforeach()
# A refusal says what to change in words a user can act on.
set(messages
  # name          words the reason holds
  "short          holds 44 characters (not counting a final line feed) and needs exactly 45"
  "short_newline  holds 44 characters (not counting a final line feed) and needs exactly 45"
  "long           holds 46 characters"
  "crlf           ends in a CRLF line ending"
  "two_newlines   ends in more than one line feed"
  "tab            character 1 of the file"
)
foreach(entry IN LISTS messages)
  string(REGEX MATCH "^[a-z_]+" name "${entry}")
  string(REGEX REPLACE "^[a-z_]+ +" "" words "${entry}")
  zolvane_check_key_suffix_file("${WORK_DIR}/${name}" ok read_hex error)
  string(FIND "${error}" "${words}" found)
  expect("NOT found EQUAL -1" "${name} is refused with \"${words}\" (got: ${error})")
endforeach()

zolvane_check_key_suffix_file("${WORK_DIR}/absent" ok read_hex error)
expect("NOT ok" "a missing file is refused")
zolvane_check_key_suffix_file("${WORK_DIR}" ok read_hex error)
expect("NOT ok" "a directory is refused")
# A device reports size 0 and never ends: the read must still be bounded.
if(EXISTS "/dev/zero")
  zolvane_check_key_suffix_file("/dev/zero" ok read_hex error)
  expect("NOT ok" "an endless device is refused")
endif()

# A refusal during configure stops it, names the setting and the rule, and prints no value.
write_fixture(secret_long "${valid_hex}5a")
file(WRITE "${WORK_DIR}/resolve.cmake"
  "include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)\n"
  "zolvane_resolve_key_suffix(\"${WORK_DIR}/secret_long\" \"${WORK_DIR}/unused\" f h)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK_DIR}/resolve.cmake"
                RESULT_VARIABLE result ERROR_VARIABLE stderr OUTPUT_VARIABLE stdout)
string(REPLACE "\n" " " stderr_flat "${stderr}")
string(REGEX REPLACE " +" " " stderr_flat "${stderr_flat}")
expect("NOT result EQUAL 0" "a malformed file stops configure")
expect("stderr_flat MATCHES \"ZOLVANE_KEY_SUFFIX_FILE\"" "the refusal names the setting")
expect("stderr_flat MATCHES \"exactly 45 printable ASCII\"" "the refusal states the rule")
string(FIND "${stderr}${stdout}" "quoted" leaked)
expect("leaked EQUAL -1" "the refusal does not print the value")

# Configure names the file it used when it was given, and warns (without stopping) when
# group or others may read it.
find_program(CHMOD chmod)
if(CHMOD)
  write_fixture(shown "${valid_hex}")
  execute_process(COMMAND ${CHMOD} 644 "${WORK_DIR}/shown")
  file(WRITE "${WORK_DIR}/resolve_shown.cmake"
    "include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)\n"
    "zolvane_resolve_key_suffix(\"${WORK_DIR}/shown\" \"${WORK_DIR}/unused\" f h)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK_DIR}/resolve_shown.cmake"
                  RESULT_VARIABLE result ERROR_VARIABLE stderr OUTPUT_VARIABLE stdout)
  string(REGEX REPLACE "[ \n]+" " " shown_flat "${stdout}${stderr}")
  expect("result EQUAL 0" "a readable file still configures")
  foreach(words "Key suffix: using ${WORK_DIR}/shown (from ZOLVANE_KEY_SUFFIX_FILE)"
                "readable by its group or by others (mode 644)" "chmod 600")
    string(FIND "${shown_flat}" "${words}" found)
    expect("NOT found EQUAL -1" "configure says \"${words}\" for a given, readable file")
  endforeach()
  execute_process(COMMAND ${CHMOD} 600 "${WORK_DIR}/shown")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK_DIR}/resolve_shown.cmake"
                  ERROR_VARIABLE stderr OUTPUT_QUIET)
  expect("NOT stderr MATCHES \"readable\"" "an owner-only file gets no warning")
endif()

# Without a setting, a new file is created: valid, owner-only, in an owner-only directory, a
# fresh value each time, and kept on the next run.
set(default_file "${WORK_DIR}/checkout/.zolvane/key-suffix")
zolvane_resolve_key_suffix("" "${default_file}" used first_hex)
expect("used STREQUAL default_file" "the default file is used")
expect("EXISTS \"${default_file}\"" "the default file is created")
zolvane_check_key_suffix_file("${default_file}" ok read_hex error)
expect("ok" "the created file is valid (${error})")
zolvane_resolve_key_suffix("" "${default_file}" used again_hex)
expect("again_hex STREQUAL first_hex" "an existing default file is kept")
file(GLOB leftovers "${WORK_DIR}/checkout/.zolvane/.key-suffix-*")
expect("\"${leftovers}\" STREQUAL \"\"" "no temporary file is left behind")
find_program(STAT stat)
if(STAT)
  execute_process(COMMAND ${STAT} -c %a "${default_file}" OUTPUT_VARIABLE mode
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  expect("mode STREQUAL \"600\"" "the created file is mode 0600 (is ${mode})")
  execute_process(COMMAND ${STAT} -c %a "${WORK_DIR}/checkout/.zolvane" OUTPUT_VARIABLE mode
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  expect("mode STREQUAL \"700\"" "its new directory is mode 0700 (is ${mode})")
endif()
file(REMOVE "${default_file}")
zolvane_resolve_key_suffix("" "${default_file}" used second_hex)
expect("NOT second_hex STREQUAL first_hex" "two created files differ")

# The default file is checked as strictly as a given one.
write_fixture(bad_default "${hex44}")
file(WRITE "${WORK_DIR}/resolve_default.cmake"
  "include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)\n"
  "zolvane_resolve_key_suffix(\"\" \"${WORK_DIR}/bad_default\" f h)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK_DIR}/resolve_default.cmake"
                RESULT_VARIABLE result ERROR_QUIET OUTPUT_QUIET)
expect("NOT result EQUAL 0" "a malformed default file stops configure")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} key suffix check(s) failed")
endif()
message(STATUS "key suffix rules: all checks passed")
