# The key suffix: 45 printable ASCII characters joined to every key text before the cipher is
# keyed. It is a secret of the deployment, not of the source: it never appears in the repository,
# and it reaches the code only as the bytes of a generated array.
#
# Where it comes from, first match wins:
#   - ZOLVANE_KEY_SUFFIX_FILE (cache variable) names a file holding exactly 45 printable ASCII
#     characters (0x20..0x7E), optionally followed by one line feed. Anything else is refused.
#     Only a file named this way may go into a package or the extension bundle.
#   - <source>/.zolvane/key-suffix, where checkouts kept their suffix before: still used, so that
#     no deployment's texts stop opening, with a warning that a clean of the checkout deletes it
#     and how to move it out.
#   - The user's own file ${XDG_CONFIG_HOME:-$HOME/.config}/zolvane/key-suffix, created on first
#     use from the operating system's random source (/dev/urandom). It lies outside every
#     checkout and build tree, so all clones of one user seal alike, and no clean loses it.
#
# A file is only ever read as hex digits (file(READ ... HEX)), and a new value is only ever
# written as one quoted argument, so no character of it can act as CMake syntax; no message
# prints it.
#
# Whichever file it is, it is used only when nobody but the user or root can have chosen what it
# holds (zolvane_trust_key_suffix_file says who may).
#
# Functions usable in script mode (cmake -P), which is how the checks are tested:
#   zolvane_trust_key_suffix_file(<file> <trusted-var> <real-var> <error-var> <warnings-var>)
#   zolvane_check_key_suffix_file(<file> <ok-var> <hex-var> <error-var>)
#   zolvane_key_suffix_id(<hex> <id-var>)
#   zolvane_create_key_suffix_file(<file> [<created-var>])
#   zolvane_user_key_suffix_file(<file-var>)
#   zolvane_resolve_key_suffix(<given-file> <checkout-file> <user-file> <used-file-var> <hex-var>
#                              <explicit-var>)
# and, in a project:
#   zolvane_configure_key_suffix()             once, at the top: sets ZOLVANE_KEY_SUFFIX_USED_FILE
#                                              and ZOLVANE_KEY_SUFFIX_EXPLICIT (TRUE/FALSE), and
#                                              the cache's ZOLVANE_KEY_SUFFIX_ID
#   zolvane_generate_key_suffix(<source> [TEST_HEADER <test-header>])
#   zolvane_require_explicit_key_suffix(CPACK | TARGET <target>)   the package and bundle gate

set(ZOLVANE_KEY_SUFFIX_LENGTH 45)
set(ZOLVANE_KEY_SUFFIX_RULE
    "exactly ${ZOLVANE_KEY_SUFFIX_LENGTH} printable ASCII characters (0x20 to 0x7E), optionally followed by one line feed, and nothing else")

# Who may have chosen the suffix: the file is trusted only when nobody but the user (or root)
# can have written it or put it where it is. Refused:
#   - a file, or a link on the way to it, owned by anyone but the user or root;
#   - a file that others (not owner, not group) may write;
#   - a file, or a link, in a folder that others may write, unless the folder is sticky (as
#     /tmp) and the entry is the user's own, so that nobody else can rename over it;
#   - anything but a regular file at the end of the links (a FIFO would block configure, a
#     device never ends), and a file the user cannot read.
# A file or folder its group may write is warned about, not refused (a private group per user is
# common), and so is a file its group or others may read (a secret on show).
# Each link is followed one step at a time, and only after its owner and folder passed, so no
# link of another user's making is followed. <real-var> is the regular file the links led to
# (the path to read); <warnings-var> a list of warnings, for the caller to show once.
# stat(1) and id(1) of coreutils tell owners and modes, which CMake itself cannot.
#   zolvane_trust_key_suffix_file(<file> <trusted-var> <real-var> <error-var> <warnings-var>)
function(zolvane_trust_key_suffix_file file trusted_var real_var error_var warnings_var)
  set(${trusted_var} FALSE PARENT_SCOPE)
  set(${real_var} "" PARENT_SCOPE)
  set(${warnings_var} "" PARENT_SCOPE)
  find_program(_zolvane_stat_program stat NO_CACHE)
  find_program(_zolvane_id id NO_CACHE)
  find_program(_zolvane_test test NO_CACHE)
  if(_zolvane_id)
    execute_process(COMMAND ${_zolvane_id} -u OUTPUT_VARIABLE uid RESULT_VARIABLE result
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT _zolvane_stat_program OR NOT _zolvane_test OR NOT uid MATCHES "^[0-9]+$")
    set(${error_var} "this system lacks stat(1), test(1) or id(1) (coreutils), without which configure cannot tell who owns \"${file}\" and who may write it; install coreutils" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(path "${file}" ABSOLUTE)
  set(what "the file \"${file}\"")
  set(warnings "")
  # At most 32 links are followed; the 33rd step refuses.
  foreach(hops RANGE 33)
    _zolvane_stat("${path}" "" exists type owner owner_name mode octal)
    if(NOT exists)
      set(${error_var} "${what} does not exist (or a folder on its path cannot be entered)" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(folder "${path}" DIRECTORY)
    _zolvane_stat("${folder}" -L folder_exists folder_type folder_owner folder_owner_name folder_mode
                  folder_octal)
    if(NOT folder_exists)
      set(${error_var} "the folder of ${what} cannot be examined" PARENT_SCOPE)
      return()
    endif()
    if(NOT owner EQUAL uid AND NOT owner EQUAL 0)
      set(${error_var} "${what} is owned by ${owner_name} (uid ${owner}), not by you (uid ${uid}) or root, so its owner chooses your key suffix. If it is the deployment's file, make a copy of your own (cp \"${path}\" <file> && chmod 600 <file>) and set ZOLVANE_KEY_SUFFIX_FILE to it" PARENT_SCOPE)
      return()
    endif()
    math(EXPR others_write "${folder_mode} & 2")
    math(EXPR group_write "${folder_mode} & 16")
    math(EXPR sticky "${folder_mode} & 512")
    if(others_write AND NOT (sticky AND owner EQUAL uid))
      if(sticky)
        set(reason "others may write its folder \"${folder}\" and, though the folder is sticky, the file is not yours, so they can rename another file over it")
      else()
        set(reason "others may write its folder \"${folder}\", so they can rename another file over it")
      endif()
      set(${error_var} "${what} cannot be trusted: ${reason}. Make the folder yours alone (chmod o-w \"${folder}\"), or move the file into a folder only you may write and set ZOLVANE_KEY_SUFFIX_FILE to its new path" PARENT_SCOPE)
      return()
    endif()
    if(group_write AND NOT sticky)
      list(APPEND warnings "Key suffix: the group of the folder \"${folder}\" may write it, so its members can rename another file over ${what}: unless the group is yours alone, chmod g-w \"${folder}\"")
    endif()
    if(type STREQUAL "symbolic link")
      if(hops EQUAL 32)
        set(${error_var} "${what} is a chain of more than 32 links; set ZOLVANE_KEY_SUFFIX_FILE to the file itself" PARENT_SCOPE)
        return()
      endif()
      file(READ_SYMLINK "${path}" target)
      if(NOT IS_ABSOLUTE "${target}")
        set(target "${folder}/${target}")
      endif()
      set(what "the file \"${target}\" (a link of \"${file}\" leads there)")
      set(path "${target}")
    elseif(type MATCHES "^regular")
      break()
    else()
      if(type STREQUAL "fifo")
        set(type "FIFO (named pipe)")
      elseif(type MATCHES "special file$")
        set(type "device")
      elseif(type STREQUAL "directory")
        set(type "folder")
      endif()
      set(${error_var} "${what} is a ${type}, not a regular file: set ZOLVANE_KEY_SUFFIX_FILE to the file of the key suffix itself" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  math(EXPR others_write "${mode} & 2")
  math(EXPR group_write "${mode} & 16")
  math(EXPR shown "${mode} & 36")
  if(others_write)
    set(${error_var} "${what} cannot be trusted: others may write it (mode ${octal}). Make it yours alone with chmod 600 \"${path}\", after checking it still holds the deployment's suffix" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND ${_zolvane_test} -r "${path}" RESULT_VARIABLE unreadable)
  if(NOT unreadable EQUAL 0)
    set(${error_var} "${what} cannot be read (mode ${octal}): give yourself read access (chmod u+r \"${path}\") or set ZOLVANE_KEY_SUFFIX_FILE to a file you can read" PARENT_SCOPE)
    return()
  endif()
  if(group_write)
    list(APPEND warnings "Key suffix: ${what} may be written by its group (mode ${octal}): unless the group is yours alone, make it owner-only with\n  chmod 600 \"${path}\"")
  elseif(shown)
    list(APPEND warnings "Key suffix: ${what} is readable by its group or by others (mode ${octal}). It is a secret of the deployment: make it owner-only with\n  chmod 600 \"${path}\"")
  endif()
  set(${trusted_var} TRUE PARENT_SCOPE)
  set(${real_var} "${path}" PARENT_SCOPE)
  set(${error_var} "" PARENT_SCOPE)
  set(${warnings_var} "${warnings}" PARENT_SCOPE)
endfunction()

# One stat(1) of <path> (<follow>: -L follows a final link, empty does not): whether it exists,
# its type as stat names it ("regular file", "symbolic link", "fifo", ...), its owner's uid and
# name, and its mode as a number and as octal digits (as ls and chmod write it).
function(_zolvane_stat path follow exists_var type_var owner_var name_var mode_var octal_var)
  set(${exists_var} FALSE PARENT_SCOPE)
  find_program(_zolvane_stat_program stat NO_CACHE)
  if(NOT _zolvane_stat_program)
    return()
  endif()
  execute_process(COMMAND ${_zolvane_stat_program} ${follow} -c "%F|%u|%U|%f|%a" -- "${path}"
                  OUTPUT_VARIABLE out RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET)
  if(NOT result EQUAL 0 OR
     NOT out MATCHES "^([^|]+)\\|([0-9]+)\\|([^|]*)\\|([0-9a-f]+)\\|([0-7]+)$")
    return()
  endif()
  set(${exists_var} TRUE PARENT_SCOPE)
  set(${type_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${owner_var} "${CMAKE_MATCH_2}" PARENT_SCOPE)
  set(${name_var} "${CMAKE_MATCH_3}" PARENT_SCOPE)
  set(${octal_var} "${CMAKE_MATCH_5}" PARENT_SCOPE)
  math(EXPR mode "0x${CMAKE_MATCH_4}")
  set(${mode_var} "${mode}" PARENT_SCOPE)
endfunction()

# Reads <file> and checks it against the rule. On success <ok-var> is TRUE and <hex-var> holds
# the 45 characters as 90 lowercase hex digits (the line feed dropped). On failure <ok-var> is
# FALSE and <error-var> says what is wrong without quoting any byte of the file.
function(zolvane_check_key_suffix_file file ok_var hex_var error_var)
  set(${ok_var} FALSE PARENT_SCOPE)
  set(${hex_var} "" PARENT_SCOPE)
  # Nothing is read before the file is known to be the user's regular file; then the file the
  # links led to is read, not the links again.
  zolvane_trust_key_suffix_file("${file}" trusted real error warnings)
  if(NOT trusted)
    set(${error_var} "${error}" PARENT_SCOPE)
    return()
  endif()
  file(SIZE "${real}" size)
  # Bound the read: a wrong path to a large file should not be read whole, and one to a device
  # (size 0, no end) must not hang configure; whatever the read gets is then checked as usual.
  if(size GREATER 64)
    set(${error_var} "the file \"${file}\" holds ${size} bytes, far more than ${ZOLVANE_KEY_SUFFIX_LENGTH} characters and a line feed" PARENT_SCOPE)
    return()
  endif()
  file(READ "${real}" hex LIMIT 64 HEX)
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
# using /dev/urandom, and one line feed. The directory is created owner-only (0700) if missing
# (its parents with the usual mode), the file is written under a temporary name inside it, made
# 0600 before any byte is written, and renamed into place, so neither a half-written file nor a
# readable one is ever visible under the final name. When <created-var> is given it is TRUE if
# this call's file is the one in place, FALSE if another configure's came first.
# A folder that cannot be made or written stops configure with a message naming
# ZOLVANE_KEY_SUFFIX_FILE, the way out.
# CMake's string(RANDOM) is not used: it is not a cryptographic source.
function(zolvane_create_key_suffix_file file)
  if(NOT EXISTS "/dev/urandom")
    message(FATAL_ERROR
      "ZOLVANE_KEY_SUFFIX_FILE is not set, and this system has no /dev/urandom from which to "
      "create ${file}. Give ZOLVANE_KEY_SUFFIX_FILE: a file of ${ZOLVANE_KEY_SUFFIX_RULE}.")
  endif()
  get_filename_component(directory "${file}" DIRECTORY)
  string(RANDOM LENGTH 12 temporary_tag)  # only names the temporary file
  set(temporary "${directory}/.key-suffix-${temporary_tag}.tmp")
  # Probed through cmake -E, whose failures are results, not errors: file() would stop
  # configure with a bare "permission denied".
  set(writable FALSE)
  if(NOT IS_DIRECTORY "${directory}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E make_directory "${directory}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0 AND IS_DIRECTORY "${directory}")
      file(CHMOD "${directory}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
  endif()
  if(IS_DIRECTORY "${directory}")
    execute_process(COMMAND "${CMAKE_COMMAND}" -E touch "${temporary}"
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0 AND EXISTS "${temporary}")
      set(writable TRUE)
    endif()
  endif()
  if(NOT writable)
    message(FATAL_ERROR
      "ZOLVANE_KEY_SUFFIX_FILE is not set, and the folder \"${directory}\" for a new key suffix "
      "file cannot be created or written. Set ZOLVANE_KEY_SUFFIX_FILE to the deployment's file of "
      "${ZOLVANE_KEY_SUFFIX_RULE}, or make that folder writable (it comes from XDG_CONFIG_HOME, "
      "or HOME when that is unset).")
  endif()
  file(CHMOD "${temporary}" PERMISSIONS OWNER_READ OWNER_WRITE)

  # Rejection sampling: a byte below 190 = 2 * 95 maps to one of the 95 printable characters
  # with equal probability; bytes of 190 and above are discarded.
  set(content "")
  set(count 0)
  while(count LESS ZOLVANE_KEY_SUFFIX_LENGTH)
    file(READ "/dev/urandom" random LIMIT 64 HEX)
    string(LENGTH "${random}" random_length)
    if(random_length LESS 2)
      file(REMOVE "${temporary}")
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
  if(ARGC GREATER 1)
    if(rename_result EQUAL 0)
      set(${ARGV1} TRUE PARENT_SCOPE)
    else()
      set(${ARGV1} FALSE PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The user's own suffix file, ${XDG_CONFIG_HOME:-$HOME/.config}/zolvane/key-suffix, into
# <file-var>; empty when neither variable holds an absolute path (a relative XDG_CONFIG_HOME is
# ignored, as the base-directory convention asks).
function(zolvane_user_key_suffix_file file_var)
  set(base "")
  if(IS_ABSOLUTE "$ENV{XDG_CONFIG_HOME}")
    set(base "$ENV{XDG_CONFIG_HOME}")
  elseif(IS_ABSOLUTE "$ENV{HOME}")
    set(base "$ENV{HOME}/.config")
  endif()
  if(base)
    set(${file_var} "${base}/zolvane/key-suffix" PARENT_SCOPE)
  else()
    set(${file_var} "" PARENT_SCOPE)
  endif()
endfunction()

# Decides which file supplies the suffix and reads it; stops configure with a clear message if
# the file breaks the rule or none can be had. <given-file> is the value of
# ZOLVANE_KEY_SUFFIX_FILE (may be empty), <checkout-file> the checkout's file of old,
# <user-file> what zolvane_user_key_suffix_file gave (may be empty). Sets <used-file-var>,
# <hex-var> and <explicit-var> (TRUE only for a given file). Names the file used on every run;
# a new file is announced as a warning, since it is the only copy of a new secret.
function(zolvane_resolve_key_suffix given_file checkout_file user_file used_var hex_var
         explicit_var)
  set(explicit FALSE)
  if(given_file)
    set(explicit TRUE)
    get_filename_component(file "${given_file}" ABSOLUTE)
  elseif(EXISTS "${checkout_file}")
    set(file "${checkout_file}")
    _zolvane_checkout_file_message("${checkout_file}" "${user_file}" message)
    message(WARNING "${message}")
  elseif(NOT user_file)
    message(FATAL_ERROR
      "ZOLVANE_KEY_SUFFIX_FILE is not set, and neither XDG_CONFIG_HOME nor HOME names an "
      "absolute folder for a key suffix file of your own. Set ZOLVANE_KEY_SUFFIX_FILE to the "
      "deployment's file of ${ZOLVANE_KEY_SUFFIX_RULE}.")
  else()
    set(file "${user_file}")
    set(created FALSE)
    if(NOT EXISTS "${file}")
      _zolvane_refuse_open_folder("${file}")
      zolvane_create_key_suffix_file("${file}" created)
    endif()
  endif()
  zolvane_trust_key_suffix_file("${file}" trusted real error warnings)
  if(NOT trusted)
    if(given_file)
      message(FATAL_ERROR "ZOLVANE_KEY_SUFFIX_FILE names a key suffix file that cannot be used: ${error}.")
    endif()
    message(FATAL_ERROR
      "The key suffix file configure chose cannot be used: ${error}. (ZOLVANE_KEY_SUFFIX_FILE "
      "is not set; setting it to a file of yours alone is the other way out.)")
  endif()
  zolvane_check_key_suffix_file("${file}" ok hex error)
  if(NOT ok AND given_file)
    message(FATAL_ERROR
      "ZOLVANE_KEY_SUFFIX_FILE must name a file of ${ZOLVANE_KEY_SUFFIX_RULE}; ${error}.")
  elseif(NOT ok)
    message(FATAL_ERROR
      "The key suffix file must hold ${ZOLVANE_KEY_SUFFIX_RULE}; ${error}. Repair it, "
      "or set ZOLVANE_KEY_SUFFIX_FILE to a valid file. (Deleting it makes a new suffix, and "
      "texts sealed under the old one no longer open.)")
  endif()
  if(given_file)
    message(STATUS "Key suffix: using ${file} (from ZOLVANE_KEY_SUFFIX_FILE)")
  elseif(file STREQUAL user_file AND created)
    message(WARNING
      "Key suffix: ZOLVANE_KEY_SUFFIX_FILE is not set, so a new random key suffix was written "
      "to ${file} (mode 0600). That file is the only copy: back it up. Texts sealed by builds "
      "made from it open only in builds made from the same file, and are lost with it. "
      "Packages and the extension bundle are built only from a file named with "
      "-DZOLVANE_KEY_SUFFIX_FILE=${file}.")
  elseif(file STREQUAL user_file)
    message(STATUS "Key suffix: using ${file} (ZOLVANE_KEY_SUFFIX_FILE is not set, so "
                   "packages and the bundle are not built)")
  endif()
  foreach(warning IN LISTS warnings)
    message(WARNING "${warning}")
  endforeach()
  set(${used_var} "${file}" PARENT_SCOPE)
  set(${hex_var} "${hex}" PARENT_SCOPE)
  set(${explicit_var} ${explicit} PARENT_SCOPE)
endfunction()

# Before a new suffix file is made in <file>'s folder: a folder others may write (and not
# sticky) would let them replace the new secret with theirs, so configure stops first.
function(_zolvane_refuse_open_folder file)
  get_filename_component(folder "${file}" DIRECTORY)
  _zolvane_stat("${folder}" -L exists type owner owner_name mode octal)
  if(NOT exists)
    return()
  endif()
  math(EXPR others_write "${mode} & 2")
  math(EXPR sticky "${mode} & 512")
  if(others_write AND NOT sticky)
    message(FATAL_ERROR
      "ZOLVANE_KEY_SUFFIX_FILE is not set, and the folder \"${folder}\" for a new key suffix "
      "file of yours may be written by others (mode ${octal}), who could put a suffix of theirs "
      "in its place. Make it yours alone (chmod 700 \"${folder}\") and configure again, or set "
      "ZOLVANE_KEY_SUFFIX_FILE to a file of ${ZOLVANE_KEY_SUFFIX_RULE} in a folder only you "
      "may write.")
  endif()
endfunction()

# What configure says when the checkout still holds its own suffix file: that it is used, that a
# clean of the checkout deletes it, and how to move it out, given what the user's file holds.
function(_zolvane_checkout_file_message checkout_file user_file message_var)
  set(text
    "Key suffix: using ${checkout_file}, this checkout's own file (ZOLVANE_KEY_SUFFIX_FILE is "
    "not set). Inside the checkout it is lost to a clean such as git clean -fdx, and with it "
    "every text sealed under it. Back it up and move it out of the checkout:")
  string(CONCAT text ${text})
  if(user_file AND NOT EXISTS "${user_file}")
    get_filename_component(user_directory "${user_file}" DIRECTORY)
    string(APPEND text "\n  mkdir -p -m 700 \"${user_directory}\" && "
                       "mv -n \"${checkout_file}\" \"${user_file}\"\n"
                       "and configure again: every clone of yours then uses that file.")
  else()
    if(user_file)
      zolvane_check_key_suffix_file("${user_file}" user_ok user_hex error)
      zolvane_check_key_suffix_file("${checkout_file}" checkout_ok checkout_hex error)
      if(user_ok AND checkout_ok AND user_hex STREQUAL checkout_hex)
        set(user_hex "")
        set(checkout_hex "")
        string(APPEND text " ${user_file} holds the same suffix, so delete the checkout's copy "
                           "and configure again.")
        set(${message_var} "${text}" PARENT_SCOPE)
        return()
      endif()
      set(user_hex "")
      set(checkout_hex "")
      string(APPEND text " ${user_file} holds another suffix, so keep this one under a name "
                         "of its own outside the checkout,")
    else()
      string(APPEND text " put it in a folder outside the checkout,")
    endif()
    string(APPEND text " and configure with -DZOLVANE_KEY_SUFFIX_FILE=<its new path>.")
  endif()
  set(${message_var} "${text}" PARENT_SCOPE)
endfunction()

# The key suffix id of the suffix given as hex digits, as the library and zolvane --version
# report it: the first 16 hex digits of the seal of the empty text under the empty key, that is
# the first block of "blowfish[]blowfish" enciphered under the suffix alone. Worked out here, with
# the cipher's own tables, so that configure can name the id of a suffix before anything is built
# (about 0.2 s: the Blowfish key schedule in CMake's arithmetic).
#   zolvane_key_suffix_id(<hex> <id-var>)
set(_ZOLVANE_BLOWFISH_TABLES "${CMAKE_CURRENT_LIST_DIR}/../cipher/BlowfishTables.inc")
function(zolvane_key_suffix_id hex id_var)
  # The 18 subkeys, then the four boxes of 256 words, as the tables file lists them: W0..W17
  # are the subkeys, W18.. the boxes.
  file(STRINGS "${_ZOLVANE_BLOWFISH_TABLES}" lines REGEX "^ +0x")
  string(REGEX MATCHALL "0x[0-9A-Fa-f]+" words "${lines}")
  list(LENGTH words count)
  if(NOT count EQUAL 1042)
    message(FATAL_ERROR "${_ZOLVANE_BLOWFISH_TABLES} holds ${count} words, not 18 + 4 * 256")
  endif()
  set(i 0)
  foreach(word IN LISTS words)
    math(EXPR W${i} "${word}")
    math(EXPR i "${i} + 1")
  endforeach()
  # The key's bytes, cycled, most significant first into each subkey.
  string(LENGTH "${hex}" digits)
  set(at 0)
  foreach(i RANGE 17)
    set(word "")
    foreach(k RANGE 3)
      string(SUBSTRING "${hex}" ${at} 2 pair)
      string(APPEND word "${pair}")
      math(EXPR at "(${at} + 2) % ${digits}")
    endforeach()
    math(EXPR W${i} "${W${i}} ^ 0x${word}")
  endforeach()
  # Subkeys and boxes in turn replaced by the blocks of a chain from zero.
  set(L 0)
  set(R 0)
  foreach(i RANGE 0 1040 2)
    _zolvane_blowfish_block()
    math(EXPR next "${i} + 1")
    set(W${i} ${L})
    set(W${next} ${R})
  endforeach()
  # "blow" and "fish", each half read least significant byte first, as the library does.
  set(L 2003790946)
  set(R 1752394086)
  _zolvane_blowfish_block()
  set(id "")
  foreach(half ${L} ${R})
    math(EXPR half "${half} + 4294967296" OUTPUT_FORMAT HEXADECIMAL)  # 0x1 and eight digits
    string(REGEX REPLACE "^0x1(..)(..)(..)(..)$" "\\4\\3\\2\\1" half "${half}")
    string(APPEND id "${half}")
  endforeach()
  string(TOLOWER "${id}" id)
  set(${id_var} "${id}" PARENT_SCOPE)
endfunction()

# One block through the 16 rounds, on L and R of the caller, with the subkeys W0..W17 and the
# boxes W18..W1041.
macro(_zolvane_blowfish_block)
  foreach(round RANGE 15)
    math(EXPR L "${L} ^ ${W${round}}")
    math(EXPR a "18 + (${L} >> 24)")
    math(EXPR b "274 + ((${L} >> 16) & 255)")
    math(EXPR c "530 + ((${L} >> 8) & 255)")
    math(EXPR d "786 + (${L} & 255)")
    math(EXPR t "${R} ^ ((((${W${a}} + ${W${b}}) & 4294967295) ^ ${W${c}}) + ${W${d}}) & 4294967295")
    set(R "${L}")
    set(L "${t}")
  endforeach()
  set(t "${L}")
  math(EXPR L "${R} ^ ${W17}")
  math(EXPR R "${t} ^ ${W16}")
endmacro()

# In a project, once, before the component's folder: chooses the suffix file from
# ZOLVANE_KEY_SUFFIX_FILE, the checkout and the user's folder, and sets for the rest of the build
#   ZOLVANE_KEY_SUFFIX_USED_FILE   the file every seal of this build is keyed with
#   ZOLVANE_KEY_SUFFIX_EXPLICIT    TRUE when ZOLVANE_KEY_SUFFIX_FILE named it, else FALSE
# and in the cache ZOLVANE_KEY_SUFFIX_ID (internal), the key suffix id, and
# ZOLVANE_KEY_SUFFIX_ID_FILE, the file it came from.
# The file's value is not kept in any variable; zolvane_generate_key_suffix reads it again.
function(zolvane_configure_key_suffix)
  set(ZOLVANE_KEY_SUFFIX_FILE "" CACHE FILEPATH
      "File of 45 printable ASCII characters (optionally one line feed) that keys every seal; required for packages and the bundle. Empty: the checkout's .zolvane/key-suffix if there is one, else ~/.config/zolvane/key-suffix, made on first use")
  zolvane_user_key_suffix_file(user_file)
  zolvane_resolve_key_suffix("${ZOLVANE_KEY_SUFFIX_FILE}"
                             "${PROJECT_SOURCE_DIR}/.zolvane/key-suffix" "${user_file}"
                             file hex explicit)
  zolvane_key_suffix_id("${hex}" id)
  set(hex "")
  message(STATUS "Key suffix id: ${id}")
  # A build folder keeps its libraries' id: configuring it from another suffix is said loudly,
  # since what it builds next opens none of the texts the old libraries sealed.
  if(DEFINED CACHE{ZOLVANE_KEY_SUFFIX_ID} AND NOT ZOLVANE_KEY_SUFFIX_ID STREQUAL id)
    message(WARNING
      "Key suffix: this build folder was configured from another key suffix: key suffix id "
      "${ZOLVANE_KEY_SUFFIX_ID} (from ${ZOLVANE_KEY_SUFFIX_ID_FILE}) before, ${id} (from ${file}) "
      "now. What it builds from now on seals under the new suffix and opens no text sealed "
      "under the old one.")
  endif()
  set(ZOLVANE_KEY_SUFFIX_ID "${id}" CACHE INTERNAL "The key suffix id of this build's suffix")
  set(ZOLVANE_KEY_SUFFIX_ID_FILE "${file}" CACHE INTERNAL "The file that suffix came from")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  set(ZOLVANE_KEY_SUFFIX_USED_FILE "${file}" PARENT_SCOPE)
  set(ZOLVANE_KEY_SUFFIX_EXPLICIT ${explicit} PARENT_SCOPE)
endfunction()

# The package and bundle gate: what carries the built library carries the suffix, so it is made
# only from a suffix file named explicitly. When ZOLVANE_KEY_SUFFIX_EXPLICIT is FALSE:
#   CPACK            (call just before include(CPack)) cpack stops before it installs anything,
#                    through a project config file that fails with the message;
#   TARGET <target>  <target> leaves the default build, and building it stops with the message
#                    before it runs anything of its own.
# When it is TRUE nothing changes.
function(zolvane_require_explicit_key_suffix what)
  # An unstamped build's bundle carries no suffix; its packages are refused as ever.
  if(ZOLVANE_KEY_SUFFIX_EXPLICIT OR (ZOLVANE_UNSTAMPED AND what STREQUAL "TARGET"))
    return()
  endif()
  if(what STREQUAL "CPACK")
    set(label "A package (cpack)")
    set(name cpack)
  elseif(what STREQUAL "TARGET" AND ARGC EQUAL 2)
    set(label "The target ${ARGV1}")
    set(name "${ARGV1}")
  else()
    message(FATAL_ERROR "zolvane_require_explicit_key_suffix(CPACK | TARGET <target>)")
  endif()
  if(ZOLVANE_UNSTAMPED)
    string(CONCAT text
      "${label} is built only from a key suffix file named explicitly, and this build is "
      "unstamped (ZOLVANE_UNSTAMPED): configure with -DZOLVANE_UNSTAMPED=OFF "
      "-DZOLVANE_KEY_SUFFIX_FILE=<the deployment's file>.")
  else()
    string(CONCAT text
      "${label} is built only from a key suffix file named explicitly "
      "(ZOLVANE_KEY_SUFFIX_EXPLICIT is FALSE): it carries the suffix, and this build's "
      "(${ZOLVANE_KEY_SUFFIX_USED_FILE}) was chosen by configure itself, perhaps new under a "
      "throw-away home. Configure with -DZOLVANE_KEY_SUFFIX_FILE=<the deployment's file> (to "
      "ship this one: -DZOLVANE_KEY_SUFFIX_FILE=${ZOLVANE_KEY_SUFFIX_USED_FILE}).")
  endif()
  # The message as a bracket argument, so that no character of a path acts as CMake syntax.
  set(equals "=")
  while(text MATCHES "]${equals}]")
    string(APPEND equals "=")
  endwhile()
  set(gate "${PROJECT_BINARY_DIR}/key-suffix-gate/${name}.cmake")
  file(WRITE "${gate}" "message(FATAL_ERROR [${equals}[${text}]${equals}])\n")
  if(what STREQUAL "CPACK")
    set(CPACK_PROJECT_CONFIG_FILE "${gate}" PARENT_SCOPE)
  else()
    add_custom_target(${name}-key-suffix-gate COMMAND "${CMAKE_COMMAND}" -P "${gate}" VERBATIM)
    add_dependencies(${name} ${name}-key-suffix-gate)
    set_property(TARGET ${name} PROPERTY EXCLUDE_FROM_ALL TRUE)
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

# Generates, from the suffix file, the definition of kZolvaneKeySuffixSlot stamped with the
# suffix, for the static library the tests, benchmarks and fuzz targets link (the module itself
# is stamped after its link: zolvane_stamp_after_link), into <source> (a .cpp that includes
# "KeySuffix.h", which declares it; the slot's layout is sealing/KeySuffixSlot.h, and this one
# has no marker, which only the module carries) and, when TEST_HEADER is
# given, the test-only header <test-header>: the same bytes as kTestKeySuffix, so that tests of
# the component and of the built library know the suffix they were built with without the
# product exporting it. The file is the one zolvane_configure_key_suffix chose (called here if
# it was not called before); configure runs again when it changes. USED_FILE <var> receives
# that file's path (for tests that model the seal on another machine from the same file).
#   zolvane_generate_key_suffix(<source> [TEST_HEADER <test-header>] [USED_FILE <var>])
function(zolvane_generate_key_suffix source)
  cmake_parse_arguments(S "" "TEST_HEADER;USED_FILE" "" ${ARGN})
  if(NOT ZOLVANE_KEY_SUFFIX_USED_FILE)
    zolvane_configure_key_suffix()
  endif()
  zolvane_check_key_suffix_file("${ZOLVANE_KEY_SUFFIX_USED_FILE}" ok hex error)
  if(S_USED_FILE)
    set(${S_USED_FILE} "${ZOLVANE_KEY_SUFFIX_USED_FILE}" PARENT_SCOPE)
  endif()
  if(NOT ok)
    message(FATAL_ERROR "The key suffix file changed during configure: ${error}.")
  endif()

  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
  set(hex "")
  # The slot's check: the first 8 bytes of SHA-1 over the 45 characters.
  file(READ "${ZOLVANE_KEY_SUFFIX_USED_FILE}" characters)
  string(SUBSTRING "${characters}" 0 ${ZOLVANE_KEY_SUFFIX_LENGTH} characters)
  string(SHA1 check "${characters}")
  set(characters "")
  string(SUBSTRING "${check}" 0 16 check)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " check "${check}")
  string(CONCAT content
    "// Generated at configure time from the key suffix file. Do not edit or commit.\n"
    "#include \"KeySuffix.h\"\n\n"
    "extern const zsealing::KeySuffixSlot kZolvaneKeySuffixSlot = {\n"
    "    {}, zsealing::kSlotStamped, {${bytes}}, {${check}}};\n")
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
