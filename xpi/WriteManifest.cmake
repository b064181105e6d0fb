# cmake -DTEMPLATE=install.rdf.in -DOUTPUT=install.rdf -DVERSION=x.y.z -DPLATFORMS="A;B" -P WriteManifest.cmake
#
# The manifest of a bundle holding a binary component for each of PLATFORMS (each
# <OS>_<ABI>, as 1.9's extension manager compares them with its own OS and XPCOM ABI).
foreach(v TEMPLATE OUTPUT VERSION PLATFORMS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "WriteManifest.cmake: ${v} is not set")
  endif()
endforeach()
set(PROJECT_VERSION "${VERSION}")
set(ZOLVANE_XPI_TARGET_PLATFORMS "")
foreach(platform IN LISTS PLATFORMS)
  string(APPEND ZOLVANE_XPI_TARGET_PLATFORMS
         "    <em:targetPlatform>${platform}</em:targetPlatform>\n")
endforeach()
string(REGEX REPLACE "\n$" "" ZOLVANE_XPI_TARGET_PLATFORMS "${ZOLVANE_XPI_TARGET_PLATFORMS}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
