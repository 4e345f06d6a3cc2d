# The symbols check (CheckSymbols.cmake) on the build's own host library: passes with the
# library's symbols file, and fails, naming the symbol, with a copy of the file that lists one
# symbol more, as when a change drops a symbol from the library.
#
#   cmake -DLIBRARY=... -DPACKAGE=... -DVERSION=... -DSYMBOLS=... -DWORK=... -DCHECK=...
#         -P CheckSymbolsTest.cmake

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
function(check symbols out_code out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DLIBRARY=${LIBRARY} -DPACKAGE=${PACKAGE}
                          -DVERSION=${VERSION} -DSYMBOLS=${symbols} -DOUTPUT=${WORK}/symbols
                          -P ${CHECK}
                  RESULT_VARIABLE code OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_code} ${code} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

check(${SYMBOLS} code text)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the library does not match its symbols file:\n${text}")
endif()

file(READ ${SYMBOLS} listed)
file(WRITE ${WORK}/one-more.symbols "${listed} _Z18HexmorGoneFunctionv@Base ${VERSION}\n")
check(${WORK}/one-more.symbols code text)
if(code EQUAL 0 OR NOT text MATCHES "_Z18HexmorGoneFunctionv")
  message(FATAL_ERROR "a symbol the library lacks passed the check (exit ${code}):\n${text}")
endif()
file(REMOVE_RECURSE "${WORK}")
