# cmake -DBUILD_DIR= -DSTAGING= -DCOMPONENT_DIR= -DBUNDLE_DIR= -DSTRIP= -DMANIFEST= -DTYPELIB=
#       -DOUTPUT= -DPYTHON= -P MakeXpi.cmake
#
# Lays out and zips the extension bundle. The library is taken from an install of the
# component into STAGING, so it is the installed form (its RUNPATH rewritten to the
# installed layout's $ORIGIN-relative one), not the copy the build tree runs its tests with,
# and then stripped with STRIP --strip-unneeded.
foreach(v BUILD_DIR STAGING COMPONENT_DIR BUNDLE_DIR STRIP MANIFEST TYPELIB OUTPUT PYTHON)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "MakeXpi.cmake: ${v} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGING}" "${BUNDLE_DIR}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${STAGING}"
                        --component zolvane_bundle
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the component into ${STAGING} failed: ${status}")
endif()
set(library "${STAGING}/${COMPONENT_DIR}/libZolvaneTools.so")
if(NOT EXISTS "${library}")
  message(FATAL_ERROR "the install left no ${library}")
endif()
execute_process(COMMAND "${STRIP}" --strip-unneeded "${library}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${STRIP} --strip-unneeded ${library} failed: ${status}")
endif()

# A 1.9 host scans <extension>/components for typelibs and
# <extension>/platform/<OS>_<ABI>/components for this platform's binary components.
set(platform_dir "${BUNDLE_DIR}/platform/Linux_x86_64-gcc3/components")
file(MAKE_DIRECTORY "${BUNDLE_DIR}/components" "${platform_dir}")
file(COPY "${MANIFEST}" DESTINATION "${BUNDLE_DIR}")
file(COPY "${TYPELIB}" DESTINATION "${BUNDLE_DIR}/components")
file(COPY "${library}" DESTINATION "${platform_dir}")

file(REMOVE "${OUTPUT}.part")
# Zipped as scripts/xpi.sh zips its bundle: the same bytes every time, the library stored.
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/zip_bundle.py" "${OUTPUT}.part"
                        "${BUNDLE_DIR}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "zipping ${BUNDLE_DIR} failed: ${status}")
endif()
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
