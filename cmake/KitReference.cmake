# The reference for plug-in authors: the kit's public headers as they are installed (the host's
# from kit-install/, without the host's own members; the path and string libraries' as they
# stand), rendered by Doxygen (Debian's doxygen) into HTML by the target docs, part of every
# build where Doxygen is found. An undocumented public
# declaration fails it (cmake/reference/Doxyfile.in). Installed into the development package's
# documents, share/doc/<package>/reference. Included by Kit.cmake.

find_package(Doxygen QUIET)
find_program(LOGGING_SED sed)
if(NOT DOXYGEN_FOUND OR NOT LOGGING_SED)
  message(STATUS "Doxygen not found: no reference for plug-in authors (target docs)")
  return()
endif()
set(kit_reference_dir ${PROJECT_BINARY_DIR}/kit-reference)
# Every header the kit installs for plug-ins (Kit.cmake) but the generated HexmorVersion.h,
# which holds only the version macros.
set(kit_reference_headers ${kit_host_headers} ${kit_library_headers})
list(JOIN kit_reference_headers " " kit_reference_inputs)
# The reference names each header as a plug-in includes it: all lie in one installed folder.
set(kit_reference_strip ${PROJECT_BINARY_DIR}/kit-install ${PROJECT_SOURCE_DIR}/pathutil
                        ${PROJECT_SOURCE_DIR}/strutil)
list(JOIN kit_reference_strip " " kit_reference_strip)
configure_file(${CMAKE_CURRENT_LIST_DIR}/reference/Doxyfile.in ${kit_reference_dir}/Doxyfile
               @ONLY)
add_custom_command(OUTPUT ${kit_reference_dir}/html/index.html
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${kit_reference_dir}/html
                   COMMAND Doxygen::doxygen ${kit_reference_dir}/Doxyfile
                   DEPENDS ${kit_reference_headers} ${kit_reference_dir}/Doxyfile
                           ${CMAKE_CURRENT_LIST_DIR}/reference/comments.sed
                   COMMENT "The reference of the kit's headers (Doxygen)" VERBATIM)
add_custom_target(docs ALL DEPENDS ${kit_reference_dir}/html/index.html)
if(WIN32)
  set(kit_reference_install ${CMAKE_INSTALL_DATADIR}/doc/hexmor-kit/reference)
else()
  set(kit_reference_install ${CMAKE_INSTALL_DATADIR}/doc/${LOGGING_KIT_DEV_PACKAGE}/reference)
endif()
install(DIRECTORY ${kit_reference_dir}/html/ DESTINATION ${kit_reference_install}
        COMPONENT development)
