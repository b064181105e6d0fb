# The installed layout, and how the build gets there.
#
#   bin/zolvane (and other programs that call zolvane_install_program)
#   lib/zolvane/libxpcom.so                    the host library (host runtime)
#   lib/zolvane/components/libZolvaneTools.so  the component
#   include/zolvane/                           IZolvaneTools.h, the platform headers, the host runtime
#   share/zolvane/idl/IZolvaneTools.idl
#   lib/cmake/ZolvaneTools/                    find_package(ZolvaneTools): ZolvaneTools::xpcom
#   lib/pkgconfig/zolvanetools.pc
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
set(ZOLVANE_INSTALL_PKGCONFIGDIR lib/pkgconfig)
# From bin/ to the component folder: zolvane's compiled-in default for the installed tree.
set(ZOLVANE_INSTALLED_COMPONENT_FOLDER "../${ZOLVANE_INSTALL_COMPONENTDIR}/")

# Build-tree RUNPATHs relative to $ORIGIN too, so that no build path lands in a binary.
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
# Debug info and file-name macros name the trees relative to themselves.
add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/"
                    "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")

# Installs a program into bin/, finding the host library from there.
function(zolvane_install_program target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZOLVANE_INSTALL_LIBDIR}")
  install(TARGETS ${target} RUNTIME DESTINATION bin COMPONENT runtime)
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

function(zolvane_install_rules)
  # The host library: nothing of ours beside it to find. The component: the host library
  # one folder up.
  set_target_properties(xpcom PROPERTIES INSTALL_RPATH "")
  install(TARGETS xpcom LIBRARY DESTINATION ${ZOLVANE_INSTALL_LIBDIR} COMPONENT runtime)
  set_target_properties(ZolvaneTools PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS ZolvaneTools LIBRARY DESTINATION ${ZOLVANE_INSTALL_COMPONENTDIR}
          COMPONENT runtime)
  zolvane_install_program(zolvane_installed)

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

  # cpack -G DEB: the same layout under /usr. The package holds the built library and so
  # the deployment's key suffix: it is as secret as the suffix file.
  set(CPACK_PACKAGE_NAME zolvanetools)
  set(CPACK_PACKAGE_VENDOR "ZolvaneTools")
  set(CPACK_PACKAGE_CONTACT "ZolvaneTools maintainers <zolvane@localhost>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "ZolvaneTools component, host runtime and the zolvane command-line host")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libnspr4, libc6, libstdc++6")
  if(ZOLVANE_BUILD_SCRIPT_HOST)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libmozjs-102-0, libedit2")  # bin/zolvane-js
  endif()
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Another architecture's build (a toolchain file names it) is packed for that architecture.
  if(ZOLVANE_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZOLVANE_DEBIAN_ARCHITECTURE})
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
  include(CPack)
endfunction()
