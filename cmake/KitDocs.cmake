# The kit's documents as Debian lays them out, for `cmake --install` and the packages alike:
# for each package (Kit.cmake names them, one per install component) share/doc/<package>/
# copyright, the licence in Debian's machine-readable form made from LICENSE, and
# changelog.gz, the entries of CHANGELOG.md in Debian's changelog form; the development
# package's README.md and examples/plugin; and the shell's manual page, compressed. Compressed with gzip -9n: no name or time in the file, so a rebuild makes
# the same bytes. Included by Kit.cmake.

find_program(LOGGING_GZIP gzip REQUIRED)
set(kit_docs ${PROJECT_BINARY_DIR}/kit-docs)

# copyright: the licence's text after its title and copyright lines, each line indented by one
# blank and an empty line written " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(kit_license_text "")
set(in_text FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Permission is hereby granted")
    set(in_text TRUE)
  endif()
  if(in_text)
    if(line STREQUAL "")
      string(APPEND kit_license_text " .\n")
    else()
      string(APPEND kit_license_text " ${line}\n")
    endif()
  endif()
endforeach()
if(kit_license_text STREQUAL "")
  message(FATAL_ERROR "LICENSE: no licence text found")
endif()
string(REGEX REPLACE "\n$" "" kit_license_text "${kit_license_text}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${kit_docs}/copyright @ONLY)

# changelog: the entry of this version in CHANGELOG.md ("## VERSION", up to the next "## "),
# its paragraph lines and "- " items as Debian's "  * " items. A version without its entry
# does not configure: the changes are written before the version is raised.
file(READ ${PROJECT_SOURCE_DIR}/CHANGELOG.md changes)
string(FIND "${changes}" "\n## ${PROJECT_VERSION}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${PROJECT_VERSION}\"")
endif()
string(LENGTH "\n## ${PROJECT_VERSION}\n" heading)
math(EXPR at "${at} + ${heading}")
string(SUBSTRING "${changes}" ${at} -1 entry)
string(FIND "${entry}" "\n## " next)
if(NOT next EQUAL -1)
  string(SUBSTRING "${entry}" 0 ${next} entry)
endif()
# Semicolons would split CMake's lists: they stand aside as a marker until the end.
string(REPLACE ";" "<semicolon>" entry "${entry}")
string(REPLACE "\n" ";" entry_lines "${entry}")
# Each paragraph line and each "- " item (with its indented continuation lines) is one item.
set(item_texts)
set(current "")
set(fresh TRUE)
foreach(line IN LISTS entry_lines)
  if(line MATCHES "^- (.*)$" OR (fresh AND NOT line STREQUAL ""))
    if(NOT current STREQUAL "")
      list(APPEND item_texts "${current}")
    endif()
    string(REGEX REPLACE "^- " "" current "${line}")
    set(fresh FALSE)
  elseif(line STREQUAL "")
    set(fresh TRUE)
  else()
    string(STRIP "${line}" line)
    string(APPEND current " ${line}")
  endif()
endforeach()
if(NOT current STREQUAL "")
  list(APPEND item_texts "${current}")
endif()
# Debian's form: "  * " items, their lines wrapped at 80 columns, continued with four blanks.
set(items "")
foreach(text IN LISTS item_texts)
  string(REPLACE " " ";" words "${text}")
  set(line "  *")
  foreach(word IN LISTS words)
    string(REPLACE "<semicolon>" ";" probe "${line} ${word}")
    string(LENGTH "${probe}" length)
    if(length GREATER 80 AND NOT line MATCHES "^ +\\*?$")
      string(APPEND items "\n${line}")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND items "\n${line}")
endforeach()
string(REPLACE "<semicolon>" ";" items "${items}")
# The date is the packages' own (LOGGING_SOURCE_DATE_EPOCH), not the time of the configuration.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${LOGGING_SOURCE_DATE_EPOCH})
string(TIMESTAMP when "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
# Each package with its install component.
set(kit_doc_packages ${LOGGING_KIT_LIBRARY_PACKAGE}:library ${LOGGING_KIT_SHELL_PACKAGE}:shell
                     ${LOGGING_KIT_DEV_PACKAGE}:development)
set(outputs)
foreach(entry IN LISTS kit_doc_packages)
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 package)
  list(GET entry 1 component)
  file(WRITE ${kit_docs}/${package}/changelog
       "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n${items}\n\n"
       " -- ${LOGGING_KIT_CONTACT}  ${when}\n")
  add_custom_command(OUTPUT ${kit_docs}/${package}/changelog.gz
                     COMMAND ${LOGGING_GZIP} -9n -c ${kit_docs}/${package}/changelog
                             > ${kit_docs}/${package}/changelog.gz
                     DEPENDS ${kit_docs}/${package}/changelog VERBATIM)
  list(APPEND outputs ${kit_docs}/${package}/changelog.gz)
  install(FILES ${kit_docs}/copyright ${kit_docs}/${package}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
add_custom_command(OUTPUT ${kit_docs}/hexmor.1.gz
                   COMMAND ${LOGGING_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/host/shell/hexmor.1
                           > ${kit_docs}/hexmor.1.gz
                   DEPENDS ${PROJECT_SOURCE_DIR}/host/shell/hexmor.1 VERBATIM)
list(APPEND outputs ${kit_docs}/hexmor.1.gz)
add_custom_target(kit_docs ALL DEPENDS ${outputs})
install(FILES ${kit_docs}/hexmor.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT shell)

# What a plug-in author reads first, beside the headers: the README and the example plug-in.
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${LOGGING_KIT_DEV_PACKAGE}
        COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/plugin
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${LOGGING_KIT_DEV_PACKAGE}/examples
        COMPONENT development)
