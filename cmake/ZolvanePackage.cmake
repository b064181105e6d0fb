# The Debian packages of a build (cpack -G DEB, run in the build folder), into
# <build>/packages/:
#
#   zolvanetools_<version>_<arch>.deb          runtime: the component and its typelib, the
#                                              host library, the programs the build built,
#                                              their man pages
#   zolvanetools-dev_<version>_<arch>.deb      headers, IDL, CMake package, pkg-config file;
#                                              depends on zolvanetools (= <version>)
#
# cpack's DEB generator packs the install rules' components as they are, so the packages
# are the install and nothing else; Depends come from dpkg-shlibdeps over the packed
# binaries, which are stripped.
#
# Every package of a build holds, or is made for, a component keyed with the deployment's
# key suffix: they are built per deployment, from an explicitly named suffix file, and are
# as secret as that file. Sanitizer and fuzz builds have no packages.

set(ZOLVANE_PACKAGE_MAINTAINER "ZolvaneTools maintainers <zolvane@zolvane.org>" CACHE STRING
    "Maintainer field of the Debian packages")

function(zolvane_package_rules)
  if(ZOLVANE_INSTRUMENTED_BUILD OR WIN32)
    return()
  endif()
  if(COMMAND zolvane_require_explicit_key_suffix)
    zolvane_require_explicit_key_suffix("the Debian packages (cpack)")
  endif()

  # The files Debian policy asks of every package: copyright and changelog in
  # share/doc/<package>/, the changelog compressed (gzip -9n: no name or time stamp).
  set(doc_dir ${PROJECT_BINARY_DIR}/package/doc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc_dir}/changelog @ONLY)
  find_program(ZOLVANE_GZIP gzip)
  if(ZOLVANE_GZIP)
    execute_process(COMMAND ${ZOLVANE_GZIP} -9n -c ${doc_dir}/changelog
                    OUTPUT_FILE ${doc_dir}/changelog.gz RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "gzip of ${doc_dir}/changelog failed: ${status}")
    endif()
  endif()
  foreach(package_component zolvanetools:runtime zolvanetools-dev:development)
    string(REPLACE ":" ";" pair ${package_component})
    list(GET pair 0 package)
    list(GET pair 1 component)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
            DESTINATION ${ZOLVANE_INSTALL_DOCDIR}/${package} COMPONENT ${component})
    if(ZOLVANE_GZIP)
      install(FILES ${doc_dir}/changelog.gz
              DESTINATION ${ZOLVANE_INSTALL_DOCDIR}/${package} COMPONENT ${component})
    endif()
  endforeach()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME zolvanetools)
  set(CPACK_PACKAGE_VENDOR "ZolvaneTools")
  set(CPACK_PACKAGE_CONTACT "${ZOLVANE_PACKAGE_MAINTAINER}")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime development)  # not the bundle's private install
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Another architecture's build (a toolchain file names it) is packed for that architecture.
  if(ZOLVANE_DEBIAN_ARCHITECTURE)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ZOLVANE_DEBIAN_ARCHITECTURE})
  endif()
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # dpkg-shlibdeps finds the package's own host library through the binaries' $ORIGIN
  # RUNPATHs, and the system's libraries in their packages' shlibs files.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Every binary stripped. No debug package: cpack's (3.25) writes build-tree paths into
  # its md5sums and no copyright file; the unstripped binaries stay in the build tree, and
  # the build IDs say which one a core file came from.
  set(CPACK_STRIP_FILES ON)
  # Directories 0755 whatever the umask of the one who runs cpack.
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # cpack indents each line by one blank and turns an empty line into " .".
  string(CONCAT secret
      "These packages are built for one deployment from its own key suffix file, and\n"
      "the component seals under that secret: they are as secret as the suffix file.\n"
      "Give them only to the machines that may open the deployment's texts, and do\n"
      "not publish them.")
  string(CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
      "binary component, host runtime and programs of ZolvaneTools (per deployment)\n"
      "The ZolvaneTools binary component (libZolvaneTools.so and its type library),\n"
      "the host runtime it loads in (libxpcom.so) and the programs that host it:\n"
      "zolvane (fingerprint, seal, open and re-seal texts), zolvane-js (a JavaScript\n"
      "shell, when built) and zolvane-xpt (shows and checks type libraries).\n\n"
      "${secret}")
  string(CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
      "development files of the ZolvaneTools host runtime (per deployment)\n"
      "Headers of the IZolvaneTools interface and of the host runtime, the\n"
      "interface's IDL, and the CMake package and pkg-config file with which a\n"
      "program hosts the component of the zolvanetools package.\n\n"
      "${secret}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME zolvanetools)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME zolvanetools-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  # The headers include NSPR's; the CMake package and the .pc file ask for it.
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "zolvanetools (= ${PROJECT_VERSION}), libnspr4-dev")
  include(CPack)
endfunction()
