# The key suffix: 45 printable ASCII characters joined to every key text before the cipher is
# keyed. It is a secret of the deployment, not of the source: it never appears in the repository,
# and it reaches the code only as the bytes of a generated array.
#
# Where it comes from:
#   - ZOLVANE_KEY_SUFFIX_FILE (cache variable) names a file holding exactly 45 printable ASCII
#     characters (0x20..0x7E), optionally followed by one line feed. Anything else is refused.
#   - When that variable is empty, the per-checkout file <source>/.zolvane/key-suffix is used,
#     and created on first use from the operating system's random source (/dev/urandom). It lies
#     outside every build tree, so a fresh build directory keeps opening texts sealed before.
#
# A file is only ever read as hex digits (file(READ ... HEX)), and a new value is only ever
# written as one quoted argument, so no character of it can act as CMake syntax; no message
# prints it.
#
# Functions usable in script mode (cmake -P), which is how the checks are tested:
#   zolvane_check_key_suffix_file(<file> <ok-var> <hex-var> <error-var>)
#   zolvane_create_key_suffix_file(<file>)
#   zolvane_resolve_key_suffix(<given-file> <default-file> <used-file-var> <hex-var>)
# and, in a project, zolvane_generate_key_suffix(<source> [TEST_HEADER <test-header>]).

set(ZOLVANE_KEY_SUFFIX_LENGTH 45)
set(ZOLVANE_KEY_SUFFIX_RULE
    "exactly ${ZOLVANE_KEY_SUFFIX_LENGTH} printable ASCII characters (0x20 to 0x7E), optionally followed by one line feed, and nothing else")

# Reads <file> and checks it against the rule. On success <ok-var> is TRUE and <hex-var> holds
# the 45 characters as 90 lowercase hex digits (the line feed dropped). On failure <ok-var> is
# FALSE and <error-var> says what is wrong without quoting any byte of the file.
function(zolvane_check_key_suffix_file file ok_var hex_var error_var)
  set(${ok_var} FALSE PARENT_SCOPE)
  set(${hex_var} "" PARENT_SCOPE)
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    set(${error_var} "the file \"${file}\" does not exist or is not a regular file" PARENT_SCOPE)
    return()
  endif()
  file(SIZE "${file}" size)
  # Bound the read: a wrong path to a large file should not be read whole, and one to a device
  # (size 0, no end) must not hang configure; whatever the read gets is then checked as usual.
  if(size GREATER 64)
    set(${error_var} "the file \"${file}\" holds ${size} bytes, far more than ${ZOLVANE_KEY_SUFFIX_LENGTH} characters and a line feed" PARENT_SCOPE)
    return()
  endif()
  file(READ "${file}" hex LIMIT 64 HEX)
  math(EXPR value_digits "${ZOLVANE_KEY_SUFFIX_LENGTH} * 2")
  # One final line feed is allowed (editors add one). A CRLF is named as such, since the
  # count of characters alone would not tell a user what to change.
  if(hex MATCHES "0d0a$")
    set(${error_var} "the file \"${file}\" ends in a CRLF line ending (carriage return, line feed); only a single line feed may follow the ${ZOLVANE_KEY_SUFFIX_LENGTH} characters: save it with a plain LF ending" PARENT_SCOPE)
    return()
  endif()
  if(hex MATCHES "0a$")
    string(REGEX REPLACE "0a$" "" hex "${hex}")
    if(hex MATCHES "0a$")
      set(${error_var} "the file \"${file}\" ends in more than one line feed; only one may follow the ${ZOLVANE_KEY_SUFFIX_LENGTH} characters" PARENT_SCOPE)
      return()
    endif()
  endif()
  string(LENGTH "${hex}" hex_length)
  math(EXPR characters "${hex_length} / 2")
  if(NOT characters EQUAL ZOLVANE_KEY_SUFFIX_LENGTH)
    set(${error_var} "the file \"${file}\" holds ${characters} characters (not counting a final line feed) and needs exactly ${ZOLVANE_KEY_SUFFIX_LENGTH}" PARENT_SCOPE)
    return()
  endif()
  # Printable ASCII as hex pairs: 20..6f, or 70..7e.
  set(position 0)
  while(position LESS value_digits)
    string(SUBSTRING "${hex}" ${position} 2 pair)
    if(NOT pair MATCHES "^([2-6][0-9a-f]|7[0-9a-e])$")
      math(EXPR index "${position} / 2 + 1")
      set(${error_var} "character ${index} of the file \"${file}\" is not printable ASCII (each of the ${ZOLVANE_KEY_SUFFIX_LENGTH} must be a letter, digit, blank or one of the punctuation marks 0x20 to 0x7E)" PARENT_SCOPE)
      return()
    endif()
    math(EXPR position "${position} + 2")
  endwhile()
  set(${ok_var} TRUE PARENT_SCOPE)
  set(${hex_var} "${hex}" PARENT_SCOPE)
  set(${error_var} "" PARENT_SCOPE)
endfunction()

# Creates <file> (which must not exist) holding 45 characters drawn uniformly from printable ASCII
# using /dev/urandom, and one line feed. The directory is created owner-only (0700) if missing,
# the file is written under a temporary name inside it, made 0600 and renamed into place, so
# neither a half-written file nor a readable one is ever visible under the final name.
# CMake's string(RANDOM) is not used: it is not a cryptographic source.
function(zolvane_create_key_suffix_file file)
  if(NOT EXISTS "/dev/urandom")
    message(FATAL_ERROR
      "ZOLVANE_KEY_SUFFIX_FILE is not set, and this system has no /dev/urandom from which to "
      "create ${file}. Give ZOLVANE_KEY_SUFFIX_FILE: a file of ${ZOLVANE_KEY_SUFFIX_RULE}.")
  endif()
  get_filename_component(directory "${file}" DIRECTORY)
  if(NOT IS_DIRECTORY "${directory}")
    file(MAKE_DIRECTORY "${directory}")
    file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  endif()

  # Rejection sampling: a byte below 190 = 2 * 95 maps to one of the 95 printable characters
  # with equal probability; bytes of 190 and above are discarded.
  set(content "")
  set(count 0)
  while(count LESS ZOLVANE_KEY_SUFFIX_LENGTH)
    file(READ "/dev/urandom" random LIMIT 64 HEX)
    string(LENGTH "${random}" random_length)
    if(random_length LESS 2)
      message(FATAL_ERROR "Reading /dev/urandom gave no bytes; cannot create ${file}.")
    endif()
    set(position 0)
    while(position LESS random_length AND count LESS ZOLVANE_KEY_SUFFIX_LENGTH)
      string(SUBSTRING "${random}" ${position} 2 pair)
      math(EXPR value "0x${pair}")
      if(value LESS 190)
        math(EXPR code "32 + ${value} % 95")
        string(ASCII ${code} character)
        string(APPEND content "${character}")
        math(EXPR count "${count} + 1")
      endif()
      math(EXPR position "${position} + 2")
    endwhile()
  endwhile()
  string(APPEND content "\n")

  string(RANDOM LENGTH 12 temporary_tag)  # only names the temporary file
  set(temporary "${directory}/.key-suffix-${temporary_tag}.tmp")
  file(TOUCH "${temporary}")
  file(CHMOD "${temporary}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE "${temporary}" "${content}")
  set(content "")
  # Refuse to install anything but a valid file: a write that changed a byte would show here.
  zolvane_check_key_suffix_file("${temporary}" ok hex error)
  if(NOT ok)
    file(REMOVE "${temporary}")
    message(FATAL_ERROR "Creating the key suffix file failed: ${error}.")
  endif()
  # NO_REPLACE: if another configure created the file first, theirs stands. CMake may link
  # rather than rename here, so the temporary name is removed either way.
  file(RENAME "${temporary}" "${file}" RESULT rename_result NO_REPLACE)
  file(REMOVE "${temporary}")
endfunction()

# Decides which file supplies the suffix and reads it; stops configure with a clear message if
# the file breaks the rule. <given-file> is the value of ZOLVANE_KEY_SUFFIX_FILE (may be empty).
function(zolvane_resolve_key_suffix given_file default_file used_var hex_var)
  if(given_file)
    get_filename_component(file "${given_file}" ABSOLUTE)
    zolvane_check_key_suffix_file("${file}" ok hex error)
    if(NOT ok)
      message(FATAL_ERROR
        "ZOLVANE_KEY_SUFFIX_FILE must name a file of ${ZOLVANE_KEY_SUFFIX_RULE}; ${error}.")
    endif()
    message(STATUS "Key suffix: using ${file} (from ZOLVANE_KEY_SUFFIX_FILE)")
  else()
    set(file "${default_file}")
    if(NOT EXISTS "${file}")
      zolvane_create_key_suffix_file("${file}")
      message(STATUS
        "Key suffix: ZOLVANE_KEY_SUFFIX_FILE is not set, so a new random suffix was written to "
        "${file} (mode 0600, ignored by git). Texts sealed by this build open only under the "
        "same file: keep it, or set ZOLVANE_KEY_SUFFIX_FILE to the deployment's own file.")
    else()
      message(STATUS "Key suffix: using ${file} (ZOLVANE_KEY_SUFFIX_FILE is not set)")
    endif()
    zolvane_check_key_suffix_file("${file}" ok hex error)
    if(NOT ok)
      message(FATAL_ERROR
        "The default key suffix file must hold ${ZOLVANE_KEY_SUFFIX_RULE}; ${error}. Repair it, "
        "or set ZOLVANE_KEY_SUFFIX_FILE to a valid file. (Deleting it makes a new suffix, and "
        "texts sealed under the old one no longer open.)")
    endif()
  endif()
  _zolvane_warn_if_readable_by_others("${file}")
  set(${used_var} "${file}" PARENT_SCOPE)
  set(${hex_var} "${hex}" PARENT_SCOPE)
endfunction()

# A suffix file that group or others may read is a secret on show: warn, and say how to mend
# it. CMake cannot read a file's mode itself, so stat(1) is asked; without it nothing is said.
function(_zolvane_warn_if_readable_by_others file)
  find_program(stat_program stat NO_CACHE)
  if(NOT stat_program)
    return()
  endif()
  execute_process(COMMAND ${stat_program} -L -c %a "${file}" OUTPUT_VARIABLE mode
                  RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT result EQUAL 0 OR NOT mode MATCHES "^[0-7]+$")
    return()
  endif()
  # The last two octal digits are the group's and the others' permissions; 4 is reading.
  set(padded "00${mode}")
  string(LENGTH "${padded}" length)
  math(EXPR at "${length} - 2")
  string(SUBSTRING "${padded}" ${at} 2 group_and_others)
  if(group_and_others MATCHES "[4567]")
    message(WARNING
      "Key suffix: ${file} is readable by its group or by others (mode ${mode}). It is a "
      "secret of the deployment: make it owner-only with\n  chmod 600 \"${file}\"")
  endif()
endfunction()

# Writes <content> to <file> as a secret: through a staged file that is made owner-only (0600)
# before anything is written to it, copied into place only when the content changes (so builds
# do not redo work), and removed afterwards.
function(_zolvane_write_secret_file file content)
  get_filename_component(directory "${file}" DIRECTORY)
  file(MAKE_DIRECTORY "${directory}")
  set(staged "${file}.staged")
  file(TOUCH "${staged}")
  file(CHMOD "${staged}" PERMISSIONS OWNER_READ OWNER_WRITE)
  file(WRITE "${staged}" "${content}")
  file(COPY_FILE "${staged}" "${file}" ONLY_IF_DIFFERENT)
  file(REMOVE "${staged}")
  file(CHMOD "${file}" PERMISSIONS OWNER_READ OWNER_WRITE)
endfunction()

# Generates, from the suffix file, the definition of kKeySuffix as a byte array into
# <source> (a .cpp that includes "KeySuffix.h", which declares it) and, when TEST_HEADER is
# given, the test-only header <test-header>: the same bytes as kTestKeySuffix, so that tests of
# the component and of the built library know the suffix they were built with without the
# product exporting it. Reconfigures when the file changes.
# USED_FILE <var> receives the path of the suffix file that was used (for tests that model
# the seal on another machine from the same file).
#   zolvane_generate_key_suffix(<source> [TEST_HEADER <test-header>] [USED_FILE <var>])
function(zolvane_generate_key_suffix source)
  cmake_parse_arguments(S "" "TEST_HEADER;USED_FILE" "" ${ARGN})
  set(ZOLVANE_KEY_SUFFIX_FILE "" CACHE FILEPATH
      "File of 45 printable ASCII characters (optionally one line feed) that keys every seal; empty: a per-checkout random file")
  zolvane_resolve_key_suffix("${ZOLVANE_KEY_SUFFIX_FILE}"
                             "${PROJECT_SOURCE_DIR}/.zolvane/key-suffix" file hex)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  if(S_USED_FILE)
    set(${S_USED_FILE} "${file}" PARENT_SCOPE)
  endif()

  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
  set(hex "")
  string(CONCAT content
    "// Generated at configure time from the key suffix file. Do not edit or commit.\n"
    "#include \"KeySuffix.h\"\n\n"
    "const char kKeySuffix[kKeySuffixLength + 1] = {${bytes}0x00};\n")
  _zolvane_write_secret_file("${source}" "${content}")
  if(S_TEST_HEADER)
    string(CONCAT content
      "// Generated at configure time from the key suffix file, for tests only: the suffix the\n"
      "// component of this build seals under. A deployment secret: never print it. Do not edit\n"
      "// or commit.\n"
      "#ifndef ZOLVANE_TEST_KEY_SUFFIX_H\n"
      "#define ZOLVANE_TEST_KEY_SUFFIX_H\n\n"
      "#include <string_view>\n\n"
      "inline constexpr char kTestKeySuffixBytes[${ZOLVANE_KEY_SUFFIX_LENGTH} + 1] = {${bytes}0x00};\n"
      "inline constexpr std::string_view kTestKeySuffix(kTestKeySuffixBytes, ${ZOLVANE_KEY_SUFFIX_LENGTH});\n\n"
      "#endif  // ZOLVANE_TEST_KEY_SUFFIX_H\n")
    _zolvane_write_secret_file("${S_TEST_HEADER}" "${content}")
  endif()
  set(bytes "")
  set(content "")
endfunction()
