# The Debian packages as a distribution takes them: makes them with cpack twice, a few seconds
# apart, and fails unless the two sets are byte for byte the same (a time stamp of the build, a
# file order or an owner would differ); then checks every ELF file they ship: read-only
# relocations bound at load (GNU_RELRO, BIND_NOW), the stack protector (__stack_chk_fail), a
# position-independent executable for each program, no debug information, and (DEBUG_PACKAGES:
# a build with debug information) a .gnu_debuglink to its -dbgsym package, which holds it; and that at least one of them calls glibc's checked
# functions (__*_chk), as _FORTIFY_SOURCE makes an optimized build do (a debug build has none:
# not asked of it). The symbols check runs inside cpack (debian/FinishPackages.cmake).
#
#   cmake -DBUILD_DIR=... -DCONFIG=... -DCPACK=... -DREADELF=... -DDEBUG_PACKAGES=ON|OFF
#         -P KitDebian.cmake

set(work "${BUILD_DIR}/kit test debian")
file(REMOVE_RECURSE "${work}")
foreach(round 1 2)
  if(round EQUAL 2)
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 2)
  endif()
  execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -C ${CONFIG}
                          -B "${work}/${round}"
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "cpack failed (${code}):\n${out}")
  endif()
  file(GLOB packages_${round} RELATIVE "${work}/${round}" "${work}/${round}/*.deb"
                                                          "${work}/${round}/*.ddeb")
endforeach()
list(LENGTH packages_1 count)
set(expected 3)
if(DEBUG_PACKAGES)
  set(expected 5)
endif()
if(NOT count EQUAL expected OR NOT packages_1 STREQUAL packages_2)
  message(FATAL_ERROR "expected the same ${expected} packages from both builds: ${packages_1} "
                      "and ${packages_2}")
endif()
set(differ)
foreach(package IN LISTS packages_1)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${work}/1/${package}"
                          "${work}/2/${package}" RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    list(APPEND differ ${package})
  endif()
endforeach()
if(differ)
  message(FATAL_ERROR "two builds of the packages differ: ${differ}")
endif()
message(STATUS "two builds of ${count} packages are the same")

# The library's package holds nothing but files named after its SONAME or its own name, so that
# the package of the next SONAME installs beside it.
file(GLOB library_package "${work}/1/libhexmor[0-9]*_*.deb")
execute_process(COMMAND dpkg-deb -f ${library_package} Package OUTPUT_VARIABLE library_name
                OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX REPLACE "^libhexmor" "" major "${library_name}")
execute_process(COMMAND dpkg-deb -c ${library_package} OUTPUT_VARIABLE listing)
string(REGEX MATCHALL "\\./[^\n ]*[^/\n]\n" entries "${listing}")
if(NOT entries)
  message(FATAL_ERROR "no files listed in ${library_package}:\n${listing}")
endif()
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" entry)
  if(NOT entry MATCHES "/libHexmor[.]so[.]${major}([.]|$)" AND
     NOT entry MATCHES "^\\./usr/share/doc/${library_name}/")
    message(FATAL_ERROR "${library_name} holds ${entry}, which is not its SONAME's own: "
                        "another SONAME's package would collide with it")
  endif()
endforeach()

set(tree "${work}/unpacked")
foreach(package IN LISTS packages_1)
  if(package MATCHES "[.]deb$")
    execute_process(COMMAND dpkg-deb -x "${work}/1/${package}" "${tree}" RESULT_VARIABLE code)
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "dpkg-deb -x ${package} failed")
    endif()
  endif()
endforeach()
file(GLOB_RECURSE files LIST_DIRECTORIES false "${tree}/*")
set(elves 0)
set(fortified FALSE)
set(faults)
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    continue()
  endif()
  math(EXPR elves "${elves} + 1")
  file(RELATIVE_PATH name "${tree}" "${file}")
  execute_process(COMMAND ${READELF} -W --file-header --program-headers --dynamic --sections
                          --dyn-syms "${file}"
                  OUTPUT_VARIABLE elf RESULT_VARIABLE code)
  if(NOT code EQUAL 0)
    list(APPEND faults "${name}: readelf failed")
    continue()
  endif()
  if(NOT elf MATCHES "GNU_RELRO")
    list(APPEND faults "${name}: no RELRO")
  endif()
  if(NOT elf MATCHES "\\(BIND_NOW\\)" AND NOT elf MATCHES "\\(FLAGS_1\\)[^\n]* NOW")
    list(APPEND faults "${name}: no BIND_NOW")
  endif()
  if(NOT elf MATCHES "__stack_chk_fail")
    list(APPEND faults "${name}: no stack protector")
  endif()
  if(name MATCHES "^usr/bin/" AND NOT (elf MATCHES "Type: +DYN" AND elf MATCHES "\\(FLAGS_1\\)[^\n]* PIE"))
    list(APPEND faults "${name}: not a position-independent executable")
  endif()
  if(elf MATCHES "[] ]\\.debug_(info|line|str) ")
    list(APPEND faults "${name}: carries debug information")
  endif()
  if(DEBUG_PACKAGES AND NOT elf MATCHES "[] ]\\.gnu_debuglink ")
    list(APPEND faults "${name}: no .gnu_debuglink")
  endif()
  if(elf MATCHES "__[a-z_]+_chk@")
    set(fortified TRUE)
  endif()
endforeach()
if(elves LESS 3)
  list(APPEND faults "only ${elves} ELF files in the packages, expected the shell, the host library and the Logging module")
endif()
if(NOT CONFIG STREQUAL "Debug" AND NOT fortified)
  list(APPEND faults "no ELF file calls a checked function (__*_chk): built without _FORTIFY_SOURCE")
endif()
if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "the packages' binaries are not hardened as they should be:\n  ${faults}")
endif()
message(STATUS "${elves} ELF files: RELRO, BIND_NOW, stack protector, PIE programs, debug "
               "information apart")
file(REMOVE_RECURSE "${work}")
