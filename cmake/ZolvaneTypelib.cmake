# zolvane_add_typelib(TARGET name IDL file.idl OUTPUT path.xpt)
# Writes the host's type library for an IDL file at build time (tools/gen_typelib.py, with
# the IDL reader beside it), as part of the default build. An IDL construct the generator
# does not support fails the build with its file, line and construct.
function(zolvane_add_typelib)
  cmake_parse_arguments(X "" "TARGET;IDL;OUTPUT" "" ${ARGN})
  set(tools ${PROJECT_SOURCE_DIR}/tools)
  add_custom_command(
    OUTPUT ${X_OUTPUT}
    COMMAND ${Python3_EXECUTABLE} ${tools}/gen_typelib.py ${X_IDL} ${X_OUTPUT}
    DEPENDS ${X_IDL} ${tools}/gen_typelib.py ${tools}/idl_reader.py
    COMMENT "Writing the type library ${X_OUTPUT}"
    VERBATIM)
  add_custom_target(${X_TARGET} ALL DEPENDS ${X_OUTPUT})
  set_target_properties(${X_TARGET} PROPERTIES TYPELIB_FILE ${X_OUTPUT})
endfunction()
