# The installed layout, and how the build gets there.
#
#   bin/zolvane, bin/zolvane-js, bin/zolvane-xpt   the programs (those the build built)
#   lib/zolvane/libxpcom.so                    the host library (host runtime)
#   lib/zolvane/components/libZolvaneTools.so  the component
#   include/zolvane/                           IZolvaneTools.h, the platform headers, the host runtime
#   share/zolvane/idl/IZolvaneTools.idl
#   lib/cmake/ZolvaneTools/                    find_package(ZolvaneTools): ZolvaneTools::xpcom
#   share/pkgconfig/zolvanetools.pc           the same for pkg-config (no arch-specific path in it)
#   share/man/man1/                            the programs' man pages (when help2man is there)
#   share/doc/zolvanetools{,-dev}/             copyright, changelog.gz (Debian policy's place)
#
# Every installed binary finds its libraries through a RUNPATH relative to $ORIGIN, and no
# installed file names the build tree (debug info maps the tree's paths away), so an
# installed tree can be moved or packaged (cpack -G DEB) as it is.
#
# Include this before the layers (it sets build-wide options and the layout variables);
# call zolvane_install_rules() after them.

set(ZOLVANE_INSTALL_LIBDIR lib/zolvane)
set(ZOLVANE_INSTALL_COMPONENTDIR ${ZOLVANE_INSTALL_LIBDIR}/components)
set(ZOLVANE_INSTALL_INCLUDEDIR include/zolvane)
set(ZOLVANE_INSTALL_IDLDIR share/zolvane/idl)
set(ZOLVANE_INSTALL_CMAKEDIR lib/cmake/ZolvaneTools)
set(ZOLVANE_INSTALL_PKGCONFIGDIR share/pkgconfig)
# From bin/ to the component folder: zolvane's compiled-in default for the installed tree.
set(ZOLVANE_INSTALLED_COMPONENT_FOLDER "../${ZOLVANE_INSTALL_COMPONENTDIR}/")

# A build whose binaries need a sanitizer's runtime in the loading program (the asan, tsan and
# fuzz presets): no host has one, so such a build makes no bundle and no packages.
if(ZOLVANE_SANITIZE OR ZOLVANE_BUILD_FUZZ OR CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(ZOLVANE_INSTRUMENTED_BUILD TRUE)
else()
  set(ZOLVANE_INSTRUMENTED_BUILD FALSE)
endif()

# Build-tree RUNPATHs relative to $ORIGIN too, so that no build path lands in a binary.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
# Debug info and file-name macros name the trees relative to themselves.
add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/"
                    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")

set(ZOLVANE_INSTALL_MANDIR share/man/man1)
set(ZOLVANE_INSTALL_DOCDIR share/doc)

# Installs a program into bin/, finding the host library from there. A program whose
# build-tree form differs from its installed form (it finds the component relative to itself)
# has an installed twin named <program>_installed; building the program builds the twin too,
# so that `cmake --install` after any build that built a program installs it. A program the
# build did not build is left out of the install (OPTIONAL), and nothing fails for it.
function(zolvane_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZOLVANE_INSTALL_LIBDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT runtime OPTIONAL)
  set_property(GLOBAL APPEND PROPERTY ZOLVANE_INSTALLED_PROGRAMS ${target})
endfunction()

# The first of the candidate files (relative to the source tree) that exists.
function(zolvane_first_existing out)
  foreach(candidate ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${candidate})
      set(${out} ${PROJECT_SOURCE_DIR}/${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "none of ${ARGN} exists; the install rules need one")
endfunction()

# The program that <target> is installed as: its OUTPUT_NAME, else its name.
function(_zolvane_program_name target out)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# share/man/man1/<program>.1.gz, built with the program from the definitions its --help is
# made of: zolvane writes its own page (zolvane --manual, from its command line's
# definitions); the other programs' pages are help2man's reading of their --help, with the
# sections --help does not hold from <source folder>/<program>.h2m. The installed form is run:
# its help is the installed program's. Needs a program that runs on the build machine, so a
# cross build has no man pages; so has one without help2man (with a message naming the
# package), and so has an instrumented build, which is not installed for use.
# COMMAND <name>: the page <program>-<name>.1 of that command, help2man's reading of
# `<program> <name> --help`.
function(_zolvane_man_page target summary)
  cmake_parse_arguments(M "" "COMMAND" "" ${ARGN})
  find_program(ZOLVANE_HELP2MAN help2man)
  find_program(ZOLVANE_GZIP gzip)
  if(CMAKE_CROSSCOMPILING OR WIN32 OR ZOLVANE_INSTRUMENTED_BUILD OR NOT ZOLVANE_HELP2MAN
     OR NOT ZOLVANE_GZIP)
    return()
  endif()
  _zolvane_program_name(${target} program)
  set(help_option)
  set(man_target ${target}_man)
  if(M_COMMAND)
    string(APPEND program "-${M_COMMAND}")
    set(help_option "--help-option=${M_COMMAND} --help")
    set(man_target ${target}_${M_COMMAND}_man)
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(include_file ${source_dir}/${program}.h2m)
  if(program STREQUAL "zolvane")
    set(write_page sh -c "\"$0\" --manual > \"$1\"" $<TARGET_FILE:${target}> ${page})
    set(inputs ${target})
  else()
    set(inputs ${target})
    set(include)
    if(EXISTS ${include_file})
      set(include --include=${include_file})
      list(APPEND inputs ${include_file})
    endif()
    # help2man asks --version only when no version string is given; not every program has
    # one. SOURCE_DATE_EPOCH (when set) dates the page, so a rebuild writes the same bytes.
    set(write_page ${ZOLVANE_HELP2MAN} --no-info --no-discard-stderr
        --version-string=${PROJECT_VERSION} --name=${summary} ${include} ${help_option}
        --output=${page} $<TARGET_FILE:${target}>)
  endif()
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${write_page}
    COMMAND ${ZOLVANE_GZIP} -9nf ${page}
    DEPENDS ${inputs}
    COMMENT "Writing the man page of ${program}"
    VERBATIM)
  add_custom_target(${man_target} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${ZOLVANE_INSTALL_MANDIR} COMPONENT runtime OPTIONAL)
endfunction()

function(zolvane_install_rules)
  # The host library: nothing of ours beside it to find. The component: the host library
  # one folder up. OPTIONAL throughout: an install after a build of some targets only (the
  # tsan preset's) installs what that build built.
  set_target_properties(xpcom PROPERTIES INSTALL_RPATH "")
  install(TARGETS xpcom LIBRARY DESTINATION ${ZOLVANE_INSTALL_LIBDIR} COMPONENT runtime OPTIONAL)
  set_target_properties(ZolvaneTools PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS ZolvaneTools LIBRARY DESTINATION ${ZOLVANE_INSTALL_COMPONENTDIR}
          COMPONENT runtime OPTIONAL)
  # Beside the component, where a host's interface manager looks for it; built with it.
  get_target_property(typelib ZolvaneTools_typelib TYPELIB_FILE)
  install(FILES ${typelib} DESTINATION ${ZOLVANE_INSTALL_COMPONENTDIR} COMPONENT runtime
          OPTIONAL)
  zolvane_install_program(zolvane_installed)
  # zolvane-xpt finds nothing relative to itself: the built program is the installed one.
  if(TARGET zolvane-xpt)
    zolvane_install_program(zolvane-xpt)
  endif()

  # Each installed twin is built with its build-tree program, and so is its man page.
  # zolvane-programs builds every program of this configuration in both forms, with the man
  # pages: what the user preset builds, and so what its install installs.
  add_custom_target(zolvane-programs)
  get_property(programs GLOBAL PROPERTY ZOLVANE_INSTALLED_PROGRAMS)
  set(summary_zolvane "fingerprint, seal, open and re-seal texts with the ZolvaneTools component")
  set(summary_zolvane-js "JavaScript shell hosting the ZolvaneTools component")
  set(summary_zolvane-xpt "show and check type library (.xpt) files")
  foreach(target ${programs})
    _zolvane_program_name(${target} program)
    if(NOT DEFINED summary_${program})
      message(FATAL_ERROR "no man page summary for ${program}: add one to zolvane_install_rules")
    endif()
    _zolvane_man_page(${target} "${summary_${program}}")
    if(program STREQUAL "zolvane")
      _zolvane_man_page(${target} "write a deployment's key suffix into built ZolvaneTools libraries and bundles" COMMAND stamp)
    endif()
    # The targets whose build builds this program's installed form and man page.
    set(builders zolvane-programs)
    string(REGEX REPLACE "_installed$" "" build_target ${target})
    if(NOT build_target STREQUAL target AND TARGET ${build_target})
      list(APPEND builders ${build_target})
      add_dependencies(zolvane-programs ${build_target})
    endif()
    foreach(builder ${builders})
      add_dependencies(${builder} ${target})
      foreach(man ${target}_man ${target}_stamp_man)
        if(TARGET ${man})
          add_dependencies(${builder} ${man})
        endif()
      endforeach()
    endforeach()
  endforeach()
  find_program(ZOLVANE_HELP2MAN help2man)
  if(NOT ZOLVANE_HELP2MAN AND NOT CMAKE_CROSSCOMPILING AND NOT ZOLVANE_INSTRUMENTED_BUILD)
    zolvane_deps_hint(hint help2man)
    message(STATUS "Man pages: not written, as help2man is missing (${hint})")
  endif()

  # What a host compiles against: the interface, the platform's headers with the host
  # runtime; the runtime's test hooks are not for hosts.
  zolvane_first_existing(interface_header component/include/IZolvaneTools.h
                         component/IZolvaneTools.h)
  zolvane_first_existing(interface_idl component/IZolvaneTools.idl
                         component/idl/IZolvaneTools.idl component/include/IZolvaneTools.idl)
  file(GLOB platform_headers ${PROJECT_SOURCE_DIR}/xpcom/include/*.h)
  list(FILTER platform_headers EXCLUDE REGEX "/ZolvaneHostTesting\\.h$")
  install(FILES ${interface_header} ${platform_headers}
          DESTINATION ${ZOLVANE_INSTALL_INCLUDEDIR} COMPONENT development)
  install(FILES ${interface_idl} DESTINATION ${ZOLVANE_INSTALL_IDLDIR} COMPONENT development)

  include(CMakePackageConfigHelpers)
  set(package_dir ${PROJECT_BINARY_DIR}/package)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/ZolvaneToolsConfig.cmake.in
    ${package_dir}/ZolvaneToolsConfig.cmake
    INSTALL_DESTINATION ${ZOLVANE_INSTALL_CMAKEDIR}
    PATH_VARS ZOLVANE_INSTALL_LIBDIR ZOLVANE_INSTALL_COMPONENTDIR ZOLVANE_INSTALL_INCLUDEDIR
              ZOLVANE_INSTALL_IDLDIR)
  write_basic_package_version_file(${package_dir}/ZolvaneToolsConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
  install(FILES ${package_dir}/ZolvaneToolsConfig.cmake
                ${package_dir}/ZolvaneToolsConfigVersion.cmake
          DESTINATION ${ZOLVANE_INSTALL_CMAKEDIR} COMPONENT development)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zolvanetools.pc.in ${package_dir}/zolvanetools.pc
                 @ONLY)
  install(FILES ${package_dir}/zolvanetools.pc DESTINATION ${ZOLVANE_INSTALL_PKGCONFIGDIR}
          COMPONENT development)

  include(ZolvanePackage)
  zolvane_package_rules()
endfunction()
