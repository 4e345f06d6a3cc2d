# Checks the host library's exported symbols against its symbols file (Debian's
# dpkg-gensymbols format, cmake/debian/libhexmorMAJOR.symbols) and writes the package's own
# symbols file: fails when the library exports a symbol the file does not list, or when a
# symbol the file lists (one not marked "(optional)": those that only some compilers or
# optimization levels emit, inline members) is missing from the library, so that a change that
# drops one from the interface does not build. dpkg-gensymbols itself lets a symbol vanish
# quietly while its version is the one being built; the second check does not.
#
#   cmake -DLIBRARY=<the .so file> -DPACKAGE=... -DVERSION=... -DSYMBOLS=<symbols file>
#         -DOUTPUT=<file to write> -P CheckSymbols.cmake
# Also included by FinishPackages.cmake, with the same variables set: the names it sets besides
# those (scratch, code, out, exported, required, missing, line, symbol, lines) are its own.

cmake_policy(SET CMP0057 NEW)  # IN_LIST, also when run as a script
find_program(DPKG_GENSYMBOLS dpkg-gensymbols REQUIRED)
cmake_path(GET OUTPUT PARENT_PATH output_dir)
set(scratch "${output_dir}/symbols-check")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${scratch}")
execute_process(COMMAND ${DPKG_GENSYMBOLS} -p${PACKAGE} -P${scratch} -v${VERSION}
                        -e${LIBRARY} -I${SYMBOLS} -O${OUTPUT} -c4
                WORKING_DIRECTORY "${scratch}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(REMOVE_RECURSE "${scratch}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the symbols of ${LIBRARY} do not match ${SYMBOLS}:\n${out}")
endif()
# What the library really exports, and the symbols the file requires (dpkg-gensymbols keeps a
# required symbol of the version being built in its output even when the library lost it).
find_program(NM_TOOL nm REQUIRED)
execute_process(COMMAND ${NM_TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE exported
                RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" exported "${exported}")
list(TRANSFORM exported STRIP)
file(STRINGS "${SYMBOLS}" required REGEX "^ [^ #(]")
set(missing)
foreach(line IN LISTS required)
  string(REGEX REPLACE "^ ([^@ ]+)@.*$" "\\1" symbol "${line}")
  if(NOT symbol IN_LIST exported)
    list(APPEND missing "${symbol}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n" missing)
  message(FATAL_ERROR "${LIBRARY} no longer exports what ${SYMBOLS} lists:\n${missing}")
endif()
# The optional symbols this build does not have are left out, not kept as comments.
file(STRINGS "${OUTPUT}" lines)
list(FILTER lines EXCLUDE REGEX "^#MISSING")
list(JOIN lines "\n" lines)
file(WRITE "${OUTPUT}" "${lines}\n")
