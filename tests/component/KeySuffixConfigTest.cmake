# The rules for the key suffix file, checked in script mode: which files are accepted, that the
# refusal names the setting and the rule and never the value, that a created file is valid,
# owner-only and fresh each time, and which file is chosen (given, the checkout's of old, the
# user's) with what configure says about it.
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
  "zolvane_resolve_key_suffix(\"${WORK_DIR}/secret_long\" \"${WORK_DIR}/unused\" \"\" f h e)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK_DIR}/resolve.cmake"
                RESULT_VARIABLE result ERROR_VARIABLE stderr OUTPUT_VARIABLE stdout)
string(REPLACE "\n" " " stderr_flat "${stderr}")
string(REGEX REPLACE " +" " " stderr_flat "${stderr_flat}")
expect("NOT result EQUAL 0" "a malformed file stops configure")
expect("stderr_flat MATCHES \"ZOLVANE_KEY_SUFFIX_FILE\"" "the refusal names the setting")
expect("stderr_flat MATCHES \"exactly 45 printable ASCII\"" "the refusal states the rule")
string(FIND "${stderr}${stdout}" "quoted" leaked)
expect("leaked EQUAL -1" "the refusal does not print the value")

# resolve_run(<prefix> <given> <checkout-file> <user-file>): resolves in a separate cmake, as
# configure would, into <prefix>_result, <prefix>_out (stdout and stderr, blanks and line breaks
# folded), <prefix>_used and <prefix>_explicit.
function(resolve_run prefix given checkout user)
  file(WRITE "${WORK_DIR}/resolve_run.cmake"
    "include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)\n"
    "zolvane_resolve_key_suffix([[${given}]] [[${checkout}]] [[${user}]] used hex explicit)\n"
    "message(STATUS \"used=\${used} explicit=\${explicit}\")\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -P "${WORK_DIR}/resolve_run.cmake"
                  RESULT_VARIABLE result ERROR_VARIABLE stderr OUTPUT_VARIABLE stdout)
  string(REGEX REPLACE "[ \n]+" " " out "${stdout} ${stderr}")
  string(REGEX MATCH "used=([^ ]*) explicit=([A-Z]*)" ignored "${stdout}")
  set(${prefix}_result "${result}" PARENT_SCOPE)
  set(${prefix}_out "${out}" PARENT_SCOPE)
  set(${prefix}_used "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${prefix}_explicit "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# expect_words(<text-var> <what> <words>...): each of <words> occurs in the text.
function(expect_words text_var what)
  foreach(words IN LISTS ARGN)
    string(FIND "${${text_var}}" "${words}" found)
    expect("NOT found EQUAL -1" "${what}: says \"${words}\"")
  endforeach()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# Configure names the file it used when it was given, and warns (without stopping) when
# group or others may read it.
find_program(CHMOD chmod)
if(CHMOD)
  write_fixture(shown "${valid_hex}")
  execute_process(COMMAND ${CHMOD} 644 "${WORK_DIR}/shown")
  resolve_run(shown "${WORK_DIR}/shown" "${WORK_DIR}/unused" "")
  expect("shown_result EQUAL 0" "a readable file still configures")
  expect("shown_explicit STREQUAL \"TRUE\"" "a given file is explicit")
  expect_words(shown_out "a given, readable file"
               "Key suffix: using ${WORK_DIR}/shown (from ZOLVANE_KEY_SUFFIX_FILE)"
               "readable by its group or by others (mode 644)" "chmod 600")
  execute_process(COMMAND ${CHMOD} 600 "${WORK_DIR}/shown")
  resolve_run(shown "${WORK_DIR}/shown" "${WORK_DIR}/unused" "")
  expect("NOT shown_out MATCHES \"readable\"" "an owner-only file gets no warning")
endif()

# Where the user's file lies: XDG_CONFIG_HOME when absolute, else HOME/.config, else nowhere.
set(homes
  # XDG_CONFIG_HOME   HOME        expected
  "/x/config          /h          /x/config/zolvane/key-suffix"
  "-                  /h          /h/.config/zolvane/key-suffix"
  "relative/config    /h          /h/.config/zolvane/key-suffix"
  "-                  -           -"
  "relative/config    relative    -"
)
foreach(entry IN LISTS homes)
  string(REGEX REPLACE " +" ";" fields "${entry}")
  list(GET fields 0 xdg)
  list(GET fields 1 home)
  list(GET fields 2 expected)
  foreach(variable xdg home expected)
    if(${variable} STREQUAL "-")
      set(${variable} "")
    endif()
  endforeach()
  set(ENV{XDG_CONFIG_HOME} "${xdg}")
  set(ENV{HOME} "${home}")
  zolvane_user_key_suffix_file(user_file)
  expect("user_file STREQUAL expected"
         "XDG_CONFIG_HOME=\"${xdg}\" HOME=\"${home}\" gives \"${expected}\" (got \"${user_file}\")")
endforeach()
unset(ENV{XDG_CONFIG_HOME})
unset(ENV{HOME})

# Without a setting or a checkout file, the user's file is created: valid, owner-only, in an
# owner-only folder, announced as a warning that it is the only copy, and then kept and named on
# every run; a fresh value each time one is made.
set(checkout_file "${WORK_DIR}/checkout/.zolvane/key-suffix")
set(user_file "${WORK_DIR}/config/zolvane/key-suffix")
resolve_run(first "" "${checkout_file}" "${user_file}")
expect("first_result EQUAL 0" "a first run configures")
expect("first_used STREQUAL user_file" "the user's file is used (got ${first_used})")
expect("first_explicit STREQUAL \"FALSE\"" "a chosen file is not explicit")
expect_words(first_out "the first run" "CMake Warning" "${user_file}" "the only copy"
             "back it up" "ZOLVANE_KEY_SUFFIX_FILE")
expect("NOT EXISTS \"${checkout_file}\"" "nothing is written into the checkout")
zolvane_check_key_suffix_file("${user_file}" ok first_hex error)
expect("ok" "the created file is valid (${error})")
file(GLOB leftovers "${WORK_DIR}/config/zolvane/.key-suffix-*")
expect("\"${leftovers}\" STREQUAL \"\"" "no temporary file is left behind")
find_program(STAT stat)
if(STAT)
  execute_process(COMMAND ${STAT} -c %a "${user_file}" OUTPUT_VARIABLE mode
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  expect("mode STREQUAL \"600\"" "the created file is mode 0600 (is ${mode})")
  execute_process(COMMAND ${STAT} -c %a "${WORK_DIR}/config/zolvane" OUTPUT_VARIABLE mode
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  expect("mode STREQUAL \"700\"" "its new folder is mode 0700 (is ${mode})")
endif()
resolve_run(again "" "${checkout_file}" "${user_file}")
zolvane_check_key_suffix_file("${user_file}" ok again_hex error)
expect("again_hex STREQUAL first_hex" "an existing user's file is kept")
expect_words(again_out "a later run" "Key suffix: using ${user_file}")
expect("NOT again_out MATCHES \"Warning\"" "a later run warns of nothing")
file(REMOVE "${user_file}")
zolvane_resolve_key_suffix("" "${checkout_file}" "${user_file}" used second_hex explicit)
expect("NOT second_hex STREQUAL first_hex" "two created files differ")

# No folder to make the file in: configure stops and names the way out. A folder under a
# regular file cannot be made, whoever runs the test.
file(WRITE "${WORK_DIR}/plain" "")
foreach(user "" "${WORK_DIR}/plain/zolvane/key-suffix")
  resolve_run(nowhere "" "${checkout_file}" "${user}")
  expect("NOT nowhere_result EQUAL 0" "no writable folder (\"${user}\") stops configure")
  expect_words(nowhere_out "no writable folder (\"${user}\")" "ZOLVANE_KEY_SUFFIX_FILE")
endforeach()

# A checkout that holds its own file of old keeps using it, with a warning that a clean loses
# it and how to move it: to the user's file when there is none, and otherwise by what that
# file holds.
file(MAKE_DIRECTORY "${WORK_DIR}/checkout/.zolvane")
write_fixture(checkout/.zolvane/key-suffix "${valid_hex}")
file(REMOVE "${user_file}")
resolve_run(old "" "${checkout_file}" "${user_file}")
expect("old_used STREQUAL checkout_file" "the checkout's file is used (got ${old_used})")
expect("old_explicit STREQUAL \"FALSE\"" "the checkout's file is not explicit")
expect_words(old_out "the checkout's file" "CMake Warning" "git clean -fdx"
             "mv -n \"${checkout_file}\" \"${user_file}\"")
expect("NOT EXISTS \"${user_file}\"" "no user's file is made beside the checkout's")
write_fixture(config/zolvane/key-suffix "${valid_hex}")
resolve_run(same "" "${checkout_file}" "${user_file}")
expect_words(same_out "the same suffix in both" "holds the same suffix" "delete the checkout's copy")
write_fixture(config/zolvane/key-suffix "${valid_hex}0a")  # still the same suffix
resolve_run(same "" "${checkout_file}" "${user_file}")
expect_words(same_out "the same suffix, one with a line feed" "holds the same suffix")
write_fixture(config/zolvane/key-suffix "${tail44}41")
resolve_run(other "" "${checkout_file}" "${user_file}")
expect_words(other_out "another suffix in the user's file" "holds another suffix"
             "-DZOLVANE_KEY_SUFFIX_FILE=")
string(FIND "${old_out}${same_out}${other_out}" "quoted" leaked)
expect("leaked EQUAL -1" "no message prints a suffix")
# A given file wins over both.
write_fixture(given "${valid_hex}")
resolve_run(given "${WORK_DIR}/given" "${checkout_file}" "${user_file}")
expect("given_used STREQUAL \"${WORK_DIR}/given\"" "a given file wins (got ${given_used})")
expect("given_explicit STREQUAL \"TRUE\"" "a given file is explicit")

# The chosen file is checked as strictly as a given one.
write_fixture(bad_default "${hex44}")
resolve_run(bad "" "${WORK_DIR}/unused" "${WORK_DIR}/bad_default")
expect("NOT bad_result EQUAL 0" "a malformed user's file stops configure")
resolve_run(bad "" "${WORK_DIR}/bad_default" "${user_file}")
expect("NOT bad_result EQUAL 0" "a malformed checkout file stops configure")

# The id configure names: the library's figure for the valid fixture (computed once by OpenSSL's
# Blowfish through tests/windows/oracle.py: the first block of the seal of the empty text).
zolvane_key_suffix_id("${valid_hex}" id)
expect("id STREQUAL \"ffcf7e5424a3c994\"" "the key suffix id of the valid fixture (got ${id})")

# Whose file it is. Each case: a path, whether it is trusted, and words the refusal or warning
# holds. Fixtures are made as whoever runs the test; the cases of another owner need root
# (chown), and the unreadable file a user whom the mode stops (root reads anything).
find_program(ID id)
find_program(CHOWN chown)
find_program(MKFIFO mkfifo)
find_program(SETPRIV setpriv)
execute_process(COMMAND ${ID} -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
set(trust "${WORK_DIR}/trust")
file(MAKE_DIRECTORY "${trust}/open" "${trust}/sticky" "${trust}/private")
file(CHMOD "${trust}" "${trust}/private" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND ${CHMOD} 0777 "${trust}/open")
execute_process(COMMAND ${CHMOD} 1777 "${trust}/sticky")
foreach(name private/mine private/others_write private/group_write open/mine sticky/mine)
  write_fixture(trust/${name} "${valid_hex}")
  execute_process(COMMAND ${CHMOD} 600 "${trust}/${name}")
endforeach()
execute_process(COMMAND ${CHMOD} 602 "${trust}/private/others_write")
execute_process(COMMAND ${CHMOD} 620 "${trust}/private/group_write")
file(CREATE_LINK "mine" "${trust}/private/link" SYMBOLIC)
file(CREATE_LINK "others_write" "${trust}/private/link_to_others_write" SYMBOLIC)
file(CREATE_LINK "absent" "${trust}/private/dangling" SYMBOLIC)
file(CREATE_LINK "loop_b" "${trust}/private/loop_a" SYMBOLIC)
file(CREATE_LINK "loop_a" "${trust}/private/loop_b" SYMBOLIC)
file(CREATE_LINK "../private/mine" "${trust}/open/link" SYMBOLIC)
execute_process(COMMAND ${MKFIFO} "${trust}/private/fifo")
set(trust_cases
  # path                          trusted  words
  "private/mine                   TRUE"
  "private/link                   TRUE"
  "sticky/mine                    TRUE"
  "private/group_write            TRUE     may be written by its group (mode 620)|chmod 600"
  "private/others_write           FALSE    others may write it (mode 602)|chmod 600"
  "private/link_to_others_write   FALSE    others may write it"
  "open/mine                      FALSE    others may write its folder|chmod o-w|ZOLVANE_KEY_SUFFIX_FILE"
  "open/link                      FALSE    others may write its folder"
  "private/dangling               FALSE    does not exist"
  "private/loop_a                 FALSE    more than 32 links"
  "private/fifo                   FALSE    is a FIFO (named pipe), not a regular file"
  "private                        FALSE    is a folder, not a regular file"
)
if(EXISTS /dev/null)
  list(APPEND trust_cases "/dev/null FALSE is a device, not a regular file")
endif()
# Another user's file, link, or file in a sticky folder: only root can make them here.
if(uid EQUAL 0 AND CHOWN)
  foreach(name private/theirs sticky/theirs)
    write_fixture(trust/${name} "${valid_hex}")
    execute_process(COMMAND ${CHMOD} 600 "${trust}/${name}")
    execute_process(COMMAND ${CHOWN} nobody "${trust}/${name}")
  endforeach()
  file(CREATE_LINK "mine" "${trust}/private/their_link" SYMBOLIC)
  execute_process(COMMAND ${CHOWN} -h nobody "${trust}/private/their_link")
  list(APPEND trust_cases
    "private/theirs               FALSE    is owned by nobody|not by you (uid 0) or root|cp|ZOLVANE_KEY_SUFFIX_FILE"
    "private/their_link           FALSE    is owned by nobody"
    "sticky/theirs                FALSE    is owned by nobody")
else()
  message(STATUS "key suffix rules: the files of another owner need root to make; not checked")
endif()
foreach(entry IN LISTS trust_cases)
  string(REGEX MATCH "^[^ ]+ +[A-Z]+" head "${entry}")
  string(REGEX REPLACE "^[^ ]+ +[A-Z]+ *" "" words "${entry}")
  string(REPLACE "|" ";" words "${words}")
  string(REGEX REPLACE " +" ";" head "${head}")
  list(GET head 0 name)
  list(GET head 1 trusted_expected)
  if(IS_ABSOLUTE "${name}")
    set(path "${name}")
  else()
    set(path "${trust}/${name}")
  endif()
  zolvane_trust_key_suffix_file("${path}" trusted real error warnings)
  zolvane_check_key_suffix_file("${path}" ok read_hex check_error)
  if(trusted_expected)
    expect("trusted AND ok" "${name} is trusted and read (${error}${check_error})")
    expect("read_hex STREQUAL valid_hex" "${name} reads the fixture's bytes")
    set(said "${warnings}")
  else()
    expect("NOT trusted AND NOT ok" "${name} is refused")
    expect("check_error STREQUAL error" "${name}: the check refuses it for the same reason")
    set(said "${error}")
  endif()
  expect_words(said "${name}" ${words})
endforeach()
zolvane_trust_key_suffix_file("${trust}/private/link" trusted real error warnings)
expect("real STREQUAL \"${trust}/private/mine\"" "a link is read at the file it leads to (${real})")

# As a user whom the mode stops: "cannot be read", not "does not exist".
set(unreadable "${trust}/private/unreadable")
write_fixture(trust/private/unreadable "${valid_hex}")
execute_process(COMMAND ${CHMOD} 000 "${unreadable}")
file(WRITE "${WORK_DIR}/unreadable.cmake"
  "include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)\n"
  "zolvane_check_key_suffix_file([[${unreadable}]] ok hex error)\n"
  "message(STATUS \"ok=\${ok} error=\${error}\")\n")
set(as_user "")
set(no_user_why "no setpriv to run as another user")
if(uid EQUAL 0 AND CHOWN AND SETPRIV)
  execute_process(COMMAND ${CHOWN} nobody "${unreadable}" "${WORK_DIR}/unreadable.cmake")
  set(as_user ${SETPRIV} --reuid=nobody --regid=nogroup --clear-groups)
  # Another user reaches these files only when every folder above them lets others through
  # (a checkout under a private folder does not, such as one made by mktemp -d).
  file(WRITE "${WORK_DIR}/reach.cmake"
    "include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)\nmessage(STATUS reached)\n")
  execute_process(COMMAND ${as_user} ${CMAKE_COMMAND} -P "${WORK_DIR}/reach.cmake"
                  OUTPUT_VARIABLE reach ERROR_QUIET)
  if(NOT reach MATCHES "reached")
    set(as_user "")
    set(no_user_why "nobody cannot reach ${WORK_DIR} or ${ZOLVANE_CMAKE_DIR} (a folder above is private)")
  endif()
endif()
if(uid EQUAL 0 AND NOT as_user)
  message(STATUS "key suffix rules: ${no_user_why}; the unreadable file and root's file in a sticky folder not checked")
else()
  execute_process(COMMAND ${as_user} ${CMAKE_COMMAND} -P "${WORK_DIR}/unreadable.cmake"
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " out "${out} ${err}")
  expect_words(out "an unreadable file" "ok=FALSE" "cannot be read (mode 0)" "chmod u+r")
  # Root's file in a sticky folder open to all, to another user: root is a trusted owner, but
  # the file is not that user's, so the sticky bit does not keep others from renaming over it.
  if(as_user)
    file(WRITE "${WORK_DIR}/sticky.cmake"
      "include(${ZOLVANE_CMAKE_DIR}/ZolvaneKeySuffix.cmake)\n"
      "zolvane_trust_key_suffix_file([[${trust}/sticky/mine]] trusted real error warnings)\n"
      "message(STATUS \"trusted=\${trusted} error=\${error}\")\n")
    execute_process(COMMAND ${as_user} ${CMAKE_COMMAND} -P "${WORK_DIR}/sticky.cmake"
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    string(REGEX REPLACE "[ \n]+" " " out "${out} ${err}")
    expect_words(out "another's file in a sticky folder" "trusted=FALSE"
                 "though the folder is sticky, the file is not yours")
  endif()
endif()

# Through configure: a refusal stops it, naming the setting and the fix; the user's own folder
# open to others stops it before a new secret is made there.
resolve_run(open "${trust}/open/mine" "${WORK_DIR}/unused" "")
expect("NOT open_result EQUAL 0" "a file in a folder open to others stops configure")
expect_words(open_out "the refusal of an open folder" "ZOLVANE_KEY_SUFFIX_FILE names a key suffix file that cannot be used" "chmod o-w")
resolve_run(fifo "${trust}/private/fifo" "${WORK_DIR}/unused" "")
expect("NOT fifo_result EQUAL 0" "a FIFO stops configure at once")
resolve_run(group "${trust}/private/group_write" "${WORK_DIR}/unused" "")
expect("group_result EQUAL 0" "a file its group may write still configures")
expect_words(group_out "a group-writable file" "CMake Warning" "may be written by its group")
file(MAKE_DIRECTORY "${trust}/home/zolvane")
execute_process(COMMAND ${CHMOD} 0777 "${trust}/home/zolvane")
resolve_run(home "" "${WORK_DIR}/unused" "${trust}/home/zolvane/key-suffix")
expect("NOT home_result EQUAL 0" "a user's folder open to others stops configure")
expect_words(home_out "the user's open folder" "may be written by others (mode 777)" "chmod 700" "ZOLVANE_KEY_SUFFIX_FILE")
expect("NOT EXISTS \"${trust}/home/zolvane/key-suffix\"" "no suffix is made in a folder open to others")

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} key suffix check(s) failed")
endif()
message(STATUS "key suffix rules: all checks passed")
