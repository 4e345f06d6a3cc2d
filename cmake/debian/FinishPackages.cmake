# Run by cpack after it made the Debian packages (CPACK_POST_BUILD_SCRIPTS), on each of them
# and on their -dbgsym packages:
# - drops cpack's postinst and postrm, which call ldconfig for a package with a shared library,
#   besides the ldconfig trigger the library's package declares (debian/triggers), which is how
#   Debian runs ldconfig;
# - checks the host library's exports against its symbols file and adds the package's own
#   symbols file (CheckSymbols.cmake);
# - marks the packages named in CPACK_LOGGING_MULTIARCH_SAME "Multi-Arch: same";
# - gives a -dbgsym package its documents (a link to those of its package) and every package
#   md5sums made from its files;
# - makes each package again from its files, every time stamp set to the packages' date
#   (CPACK_LOGGING_SOURCE_DATE_EPOCH), owners root, so that two builds of one commit give the
#   same bytes.

find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(TOUCH touch REQUIRED)
set(epoch "${CPACK_LOGGING_SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no date for the packages (CPACK_LOGGING_SOURCE_DATE_EPOCH: \"${epoch}\")")
endif()
set(packages)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "[.]deb$")
    list(APPEND packages "${package}")
    string(REGEX REPLACE "[.]deb$" "-dbgsym.ddeb" debug_package "${package}")
    string(REGEX REPLACE "_([^_]+)_([^_]+)-dbgsym[.]ddeb$" "-dbgsym_\\1_\\2.ddeb"
           debug_package "${debug_package}")
    if(EXISTS "${debug_package}")
      list(APPEND packages "${debug_package}")
    endif()
  endif()
endforeach()
foreach(package IN LISTS packages)
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} -R ${package} ${tree} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb -R ${package} failed")
  endif()
  file(STRINGS "${tree}/DEBIAN/control" name REGEX "^Package: ")
  string(REGEX REPLACE "^Package: " "" name "${name}")
  file(STRINGS "${tree}/DEBIAN/control" version REGEX "^Version: ")
  string(REGEX REPLACE "^Version: " "" version "${version}")

  foreach(script postinst postrm)
    set(file "${tree}/DEBIAN/${script}")
    if(EXISTS "${file}")
      file(READ "${file}" text)
      string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
      string(STRIP "${text}" text)
      if(NOT text MATCHES "^#!/bin/sh set -e if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then ldconfig fi$")
        message(FATAL_ERROR "${package}: a ${script} that is not cpack's ldconfig call: ${text}")
      endif()
      if(NOT EXISTS "${tree}/DEBIAN/triggers")
        message(FATAL_ERROR "${package}: ldconfig calls but no trigger to replace them")
      endif()
      file(REMOVE "${file}")
    endif()
  endforeach()

  if(name STREQUAL CPACK_LOGGING_LIBRARY_PACKAGE)
    file(GLOB LIBRARY "${tree}/usr/lib/*/libHexmor.so.*.*.*" "${tree}/usr/lib/libHexmor.so.*.*.*")
    list(LENGTH LIBRARY count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "${package}: expected one host library, found: ${LIBRARY}")
    endif()
    set(PACKAGE "${name}")
    set(VERSION "${version}")
    set(SYMBOLS "${CPACK_LOGGING_SYMBOLS}")
    set(OUTPUT "${tree}/DEBIAN/symbols")
    include("${CPACK_LOGGING_CHECK_SYMBOLS}")
  endif()

  string(REGEX REPLACE "-dbgsym$" "" debugged "${name}")
  if(debugged IN_LIST CPACK_LOGGING_MULTIARCH_SAME)
    file(READ "${tree}/DEBIAN/control" control)
    if(NOT "\n${control}" MATCHES "\nMulti-Arch: ")
      string(REGEX REPLACE "(^|\n)(Architecture: [^\n]+\n)" "\\1\\2Multi-Arch: same\n" control
             "${control}")
      file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()
  endif()

  # A -dbgsym package's documents are those of the package it belongs to, as Debian links them.
  if(NOT debugged STREQUAL name)
    file(MAKE_DIRECTORY "${tree}/usr/share/doc")
    file(CREATE_LINK ${debugged} "${tree}/usr/share/doc/${name}" SYMBOLIC)
  endif()

  # md5sums made anew from the files (cpack's of a -dbgsym package name them by the absolute
  # paths of its staging folder).
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${tree}" "${tree}/*")
  list(FILTER files EXCLUDE REGEX "^DEBIAN/")
  list(SORT files)
  set(sums "")
  foreach(file IN LISTS files)
    if(NOT IS_SYMLINK "${tree}/${file}")
      file(MD5 "${tree}/${file}" sum)
      string(APPEND sums "${sum}  ${file}\n")
    endif()
  endforeach()
  file(WRITE "${tree}/DEBIAN/md5sums" "${sums}")

  execute_process(COMMAND find ${tree} -exec ${TOUCH} -h -d @${epoch} {} +
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${package}: setting the time stamps failed")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
                          ${DPKG_DEB} --root-owner-group -Zxz --build ${tree} ${package}
                  OUTPUT_QUIET RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb --build ${package} failed")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
