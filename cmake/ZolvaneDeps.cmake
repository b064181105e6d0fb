# What configure says when something the build needs is missing: the Debian packages, and the
# command that installs exactly what this build's preset needs (scripts/deps.sh --preset NAME).
#
#   zolvane_deps_hint(<out-var> <debian-package>...)
#     <out-var>: "Debian package(s) P...; scripts/deps.sh --preset NAME installs what this
#     preset needs". NAME is this build's preset when the build folder is a preset's
#     (build/<preset>), else a placeholder the user fills in.
#   zolvane_require_found(<found-var> <what> <debian-package>...)
#     Stops configure, naming <what> and the hint above, unless <found-var> is true.

# The presets scripts/deps.sh knows; keep in step with CMakePresets.json and scripts/deps.sh.
set(ZOLVANE_DEPS_PRESETS default user debug asan ci tsan fuzz windows-x86 linux-x86)

function(zolvane_deps_hint out)
  get_filename_component(folder "${PROJECT_BINARY_DIR}" NAME)
  get_filename_component(parent "${PROJECT_BINARY_DIR}" DIRECTORY)
  if(parent STREQUAL "${PROJECT_SOURCE_DIR}/build" AND folder IN_LIST ZOLVANE_DEPS_PRESETS)
    set(preset ${folder})
  else()
    set(preset "<the preset you build>")
  endif()
  list(JOIN ARGN " " packages)
  set(${out} "Debian: ${packages}; `scripts/deps.sh --preset ${preset}` installs what that preset needs"
      PARENT_SCOPE)
endfunction()

macro(zolvane_require_found found_var what)
  if(NOT ${found_var})
    zolvane_deps_hint(_zolvane_hint ${ARGN})
    message(FATAL_ERROR "${what} was not found (${_zolvane_hint}).")
  endif()
endmacro()
