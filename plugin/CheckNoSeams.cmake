# Fails when the module holds any of the log layer's test seams (namespace NLogOs::NSeams) or a
# member only tests call (CLogHandle::OpenExisting), read from its full symbol table: with NM
# (ELF) or OBJDUMP -t (a Windows DLL), names as the compiler mangles them. A module whose table
# does not even show the layer's own functions cannot be checked, and fails too.
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -t ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
else()
  execute_process(COMMAND ${NM} ${MODULE} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the symbols of ${MODULE} cannot be listed")
endif()
if(NOT symbols MATCHES "PlaceLogFile")
  message(FATAL_ERROR "${MODULE} shows none of the log layer's functions: nothing to check")
endif()
string(REGEX MATCHALL "[^\n]*(NSeams|CLogHandle12OpenExisting)[^\n]*" seams "${symbols}")
if(seams)
  string(REPLACE ";" "\n" seams "${seams}")
  message(FATAL_ERROR "${MODULE} holds test seams:\n${seams}")
endif()
message(STATUS "no test seam in ${MODULE}")
