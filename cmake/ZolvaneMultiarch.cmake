# A target of another Debian architecture on this machine (ZOLVANE_MULTIARCH, set by a
# toolchain file such as cmake/toolchains/linux-x86.cmake): pkg-config must see that
# architecture's .pc files only, and NSPR's, whose -dev package cannot be installed beside the
# host's, is made here from the host's with the library folder changed. The headers are shared
# between the two (NSPR's per-CPU configuration header chooses by the compiler's own macros),
# so only the library path differs.
if(NOT ZOLVANE_MULTIARCH)
  return()
endif()

set(zolvane_multiarch_lib /usr/lib/${ZOLVANE_MULTIARCH})
if(NOT EXISTS ${zolvane_multiarch_lib}/libnspr4.so)
  message(FATAL_ERROR "no ${zolvane_multiarch_lib}/libnspr4.so: install libnspr4:"
                      "${CMAKE_LIBRARY_ARCHITECTURE} (after dpkg --add-architecture)")
endif()
# The host's own nspr.pc, from the -dev package whose headers this build uses.
execute_process(COMMAND dpkg-architecture -qDEB_HOST_MULTIARCH
                OUTPUT_VARIABLE zolvane_host_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE zolvane_dpkg_result)
if(NOT zolvane_dpkg_result EQUAL 0)
  set(zolvane_host_multiarch ${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu)
endif()
set(zolvane_host_nspr_pc /usr/lib/${zolvane_host_multiarch}/pkgconfig/nspr.pc)
if(NOT EXISTS ${zolvane_host_nspr_pc})
  message(FATAL_ERROR "no ${zolvane_host_nspr_pc}: install libnspr4-dev (its headers serve "
                      "every architecture)")
endif()
file(READ ${zolvane_host_nspr_pc} zolvane_nspr_pc)
string(REPLACE "/lib/${zolvane_host_multiarch}" "/lib/${ZOLVANE_MULTIARCH}" zolvane_nspr_pc
       "${zolvane_nspr_pc}")
set(zolvane_pc_dir ${PROJECT_BINARY_DIR}/pkgconfig-${ZOLVANE_MULTIARCH})
file(WRITE ${zolvane_pc_dir}/nspr.pc "${zolvane_nspr_pc}")
# Set on every configure run: the environment is not kept in the cache.
set(ENV{PKG_CONFIG_LIBDIR}
    "${zolvane_pc_dir}:${zolvane_multiarch_lib}/pkgconfig:/usr/share/pkgconfig")
