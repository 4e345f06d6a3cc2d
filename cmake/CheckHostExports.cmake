# Fails when the host library's dynamic symbol table defines anything of its inner working (the
# namespace NHexmorHost) or a standard-library template it instantiates: it exports the host's
# declarations and the shell's face of it only (cmake/HexmorHost.map). Also checks its SONAME.
#
#   cmake -DLIBRARY=... -DNM=... -DREADELF=... -DSONAME=libHexmor.so.N -P CheckHostExports.cmake

execute_process(COMMAND ${NM} -D --defined-only --demangle ${LIBRARY} OUTPUT_VARIABLE symbols
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "\n[0-9a-f]+ [A-Za-z] [^\n]+" entries "\n${symbols}")
set(inner)
set(count 0)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\n[0-9a-f]+ [A-Za-z] " "" name "${entry}")
  math(EXPR count "${count} + 1")
  if(name MATCHES "NHexmorHost::" OR name MATCHES "^(void |bool |[A-Za-z_:<>*& ]+ )?std::")
    list(APPEND inner "${name}")
  endif()
endforeach()
if(inner)
  list(LENGTH inner n)
  list(SUBLIST inner 0 20 shown)
  list(JOIN shown "\n  " shown)
  message(FATAL_ERROR "${LIBRARY} exports ${n} symbols of its inner working, such as:\n  ${shown}")
endif()
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[${SONAME}\\]")
  message(FATAL_ERROR "${LIBRARY} has not the SONAME ${SONAME}")
endif()
message(STATUS "${LIBRARY}: SONAME ${SONAME}, ${count} exported symbols, none of its inner working")
