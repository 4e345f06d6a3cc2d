# Fails when the plug-in module MODULE imports from the host anything outside the host's
# interface (cmake/HostInterface.txt), listing what it imports beyond it.
#
#   cmake -DMODULE=... -DINTERFACE=.../HostInterface.txt (-DNM=... | -DOBJDUMP=... -DCXXFILT=...)
#         [-DSANITIZED=ON -DHOST=libHexmor.so] -P CheckHostImports.cmake
#
# SANITIZED: the module is built with the sanitizers, whose instrumentation imports their
# runtime (__asan_..., __ubsan_...; GCC's also the C library's calls it intercepts, without a
# version) and, for the checks of virtual calls, the interface classes' type information. On
# ELF only what the host library HOST defines then counts, less that type information.
#
# ELF (NM): every undefined dynamic symbol without a version counts, whichever library would
# bind it (the C and C++ runtimes version their symbols; a weak one needs no definition), so a
# call straight into Tcl fails as well. A Windows DLL (OBJDUMP): the names imported from
# Hexmor.dll, and no Tcl DLL imported at all.

cmake_policy(VERSION 3.25)
file(STRINGS ${INTERFACE} allowed REGEX "^[^#]")

set(imports)
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${MODULE}")
  endif()
  # Each imported DLL: "\tDLL Name: NAME", then "\t<hint>\t <ordinal>  <name>" lines up to a
  # blank line (the layout differs a little between objdump versions: the name is last).
  string(REGEX MATCHALL "DLL Name: [^\n]+" dlls "${dump}")
  foreach(dll IN LISTS dlls)
    if(dll MATCHES "DLL Name: [Tt][Cc][Ll][0-9]")
      message(FATAL_ERROR "${MODULE} imports Tcl itself: ${dll}")
    endif()
  endforeach()
  string(FIND "${dump}" "DLL Name: Hexmor.dll" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${MODULE} imports nothing from Hexmor.dll")
  endif()
  string(SUBSTRING "${dump}" ${at} -1 rest)
  string(FIND "${rest}" "\n\n" end)
  string(SUBSTRING "${rest}" 0 ${end} block)
  string(REGEX MATCHALL "\n\t[^\n]+" lines "${block}")
  set(mangled)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\n\t[0-9a-fA-F]+[ \t]+[0-9]+[ \t]+([^ \t]+)$")
      list(APPEND mangled ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT mangled)
    message(FATAL_ERROR "no names read from the Hexmor.dll imports of ${MODULE}:\n${block}")
  endif()
  # c++filt demangles the names given as its arguments, one a line.
  # -n: the import names carry no leading underscore, even where C symbols do (i686).
  execute_process(COMMAND ${CXXFILT} -n ${mangled} OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CXXFILT} failed")
  endif()
  string(REGEX REPLACE "\n$" "" demangled "${demangled}")
  string(REPLACE "\n" ";" imports "${demangled}")
else()
  execute_process(COMMAND ${NM} -D --undefined-only --demangle ${MODULE} OUTPUT_VARIABLE symbols
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${MODULE}")
  endif()
  string(REGEX MATCHALL " U [^\n]+" entries "${symbols}")
  set(host_defined)
  if(SANITIZED)
    execute_process(COMMAND ${NM} -D --defined-only --demangle ${HOST} OUTPUT_VARIABLE defined
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "nm failed on ${HOST}")
    endif()
    string(REGEX MATCHALL "\n[0-9a-f]+ [A-Za-z] [^\n]+" host_entries "\n${defined}")
    foreach(entry IN LISTS host_entries)
      string(REGEX REPLACE "^\n[0-9a-f]+ [A-Za-z] " "" name "${entry}")
      list(APPEND host_defined "${name}")
    endforeach()
  endif()
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^ U " "" name "${entry}")
    if(name MATCHES "@")
      continue()
    endif()
    if(SANITIZED AND NOT name IN_LIST host_defined)
      continue()
    endif()
    list(APPEND imports "${name}")
  endforeach()
endif()

set(outside)
foreach(name IN LISTS imports)
  string(REPLACE "[abi:cxx11]" "" name "${name}")
  if(SANITIZED AND name MATCHES "^(__(asan|ubsan|lsan|sanitizer)_|typeinfo for C)")
    continue()
  endif()
  list(FIND allowed "${name}" found)
  if(found EQUAL -1)
    list(APPEND outside "${name}")
  endif()
endforeach()
if(outside)
  list(JOIN outside "\n  " shown)
  message(FATAL_ERROR "${MODULE} imports from the host what its interface does not offer:\n"
                      "  ${shown}")
endif()
list(LENGTH imports count)
message(STATUS "${MODULE}: ${count} host imports, all in the host's interface")
