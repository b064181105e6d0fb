# The build's key suffix, written into a linked component library by the stamping code of
# `zolvane stamp` (host/stamp), as the library's post-link step: one code path, so that a
# library built from a suffix file and one stamped later from it are the same bytes.
#
#   zolvane_stamp_after_link(<target> [UNSTAMPED_COPY <file>])
#
# runs zolvane-stamp-build on <target>'s file after every link, with the suffix file configure
# chose (ZOLVANE_KEY_SUFFIX_USED_FILE); the link depends on that file, so a new suffix relinks
# and stamps again. UNSTAMPED_COPY first keeps the library as linked. Nothing with
# ZOLVANE_UNSTAMPED, whose libraries keep their slot empty.
#
# The stamping tool runs on the build machine. A build whose programs run there (the native and
# the i386 ones) builds it as one of its own targets; a cross build (Windows) builds it once
# natively, from this same source, as the external project stamp-tool/ in its build tree, with
# ZOLVANE_STAMP_TOOL_ONLY (the top-level CMakeLists.txt then builds the stamping code alone).
function(zolvane_stamp_after_link target)
  cmake_parse_arguments(S "" "UNSTAMPED_COPY" "" ${ARGN})
  if(ZOLVANE_UNSTAMPED)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(tool_dir ${CMAKE_BINARY_DIR}/stamp-tool)
    set(tool ${tool_dir}/host/stamp/zolvane-stamp-build)
    if(NOT TARGET zolvane_stamp_tool)
      ExternalProject_Add(zolvane_stamp_tool
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${tool_dir}
        CMAKE_ARGS -DZOLVANE_STAMP_TOOL_ONLY=ON -DCMAKE_BUILD_TYPE=Release
                   -DZOLVANE_BUILD_TESTS=OFF -DZOLVANE_BUILD_BENCH=OFF
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${tool_dir} --target zolvane-stamp-build
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS ${tool}
        INSTALL_COMMAND "")
    endif()
    add_dependencies(${target} zolvane_stamp_tool)
  else()
    set(tool $<TARGET_FILE:zolvane-stamp-build>)
    add_dependencies(${target} zolvane-stamp-build)
  endif()
  set(copy)
  if(S_UNSTAMPED_COPY)
    get_filename_component(copy_dir "${S_UNSTAMPED_COPY}" DIRECTORY)
    file(MAKE_DIRECTORY "${copy_dir}")
    set(copy --unstamped-copy ${S_UNSTAMPED_COPY})
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${tool} --key-suffix-file ${ZOLVANE_KEY_SUFFIX_USED_FILE} ${copy}
            $<TARGET_FILE:${target}>
    COMMENT "Stamping $<TARGET_FILE_NAME:${target}> with the build's key suffix"
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZOLVANE_KEY_SUFFIX_USED_FILE})
endfunction()
