# The kit for plug-in authors, as `cmake --install` lays it out:
#
#   bin/                       the shell hexmor (on Windows also Hexmor.dll, the Logging module,
#                              Tcl's DLLs)
#   lib/                       the host library (on Windows its import library), pathutil,
#                              strutil; elsewhere lib/hexmor/ holds the Logging module
#   lib/tcl8.6, lib/tcl8       Tcl's script library, on Windows only (Debian's Tcl has its own)
#   include/HexmorKit/         the host's declarations and the path and string headers
#   lib/cmake/HexmorKit/       the CMake package HexmorKit: imported targets HexmorKit::Hexmor,
#                              ::pathutil, ::strutil, ::Logging, ::shell, and hexmor_add_plugin
#
# Run paths are relative ($ORIGIN), so an installed tree works wherever it is unpacked.

set(LOGGING_KIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/HexmorKit)
set(LOGGING_KIT_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/HexmorKit)

# Installed, every library's users find its public headers (and only those) in one folder.
foreach(library hexmor_api pathutil strutil)
  target_include_directories(${library} INTERFACE $<INSTALL_INTERFACE:${LOGGING_KIT_INCLUDE_DIR}>)
endforeach()
set_target_properties(hexmor_api PROPERTIES EXPORT_NAME api)
set_target_properties(hexmor PROPERTIES EXPORT_NAME shell)

if(NOT WIN32)
  file(RELATIVE_PATH shell_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  file(RELATIVE_PATH app_to_lib /${LOGGING_APP_INSTALL_DIR} /${CMAKE_INSTALL_LIBDIR})
  set_target_properties(hexmor PROPERTIES INSTALL_RPATH "$ORIGIN/${shell_to_lib}")
  set_target_properties(Logging PROPERTIES INSTALL_RPATH "$ORIGIN/${app_to_lib}")
endif()

install(TARGETS hexmor_api Hexmor strutil pathutil hexmor
        EXPORT HexmorKitTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS Logging EXPORT HexmorKitTargets LIBRARY DESTINATION ${LOGGING_APP_INSTALL_DIR})

# The host's declarations as a plug-in sees them: the copies installed leave out the host's
# own members (the blocks under HEXMOR_HOST_INTERNALS), which no plug-in may call.
set(kit_host_headers)
foreach(header Hexmor.h TclEval.h)
  set(source ${PROJECT_SOURCE_DIR}/host/include/${header})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(begin "#if defined(HEXMOR_HOST_INTERNALS)\n")
  set(end "#endif  // HEXMOR_HOST_INTERNALS\n")
  string(LENGTH "${end}" end_length)
  while(1)
    string(FIND "${text}" "${begin}" from)
    if(from EQUAL -1)
      break()
    endif()
    string(SUBSTRING "${text}" ${from} -1 rest)
    string(FIND "${rest}" "${end}" to)
    if(to EQUAL -1)
      message(FATAL_ERROR "${source}: a HEXMOR_HOST_INTERNALS block without its #endif")
    endif()
    math(EXPR after "${to} + ${end_length}")
    string(SUBSTRING "${text}" 0 ${from} head)
    string(SUBSTRING "${rest}" ${after} -1 tail)
    set(text "${head}${tail}")
  endwhile()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/kit-include/${header} CONTENT "${text}" @ONLY)
  list(APPEND kit_host_headers ${PROJECT_BINARY_DIR}/kit-include/${header})
endforeach()

install(FILES
          ${kit_host_headers}
          ${PROJECT_SOURCE_DIR}/pathutil/FilePath.h
          ${PROJECT_SOURCE_DIR}/pathutil/PathNaming.h
          ${PROJECT_SOURCE_DIR}/pathutil/FileSystem.h
          ${PROJECT_SOURCE_DIR}/pathutil/Locations.h
          ${PROJECT_SOURCE_DIR}/strutil/StringCompare.h
          ${PROJECT_SOURCE_DIR}/strutil/StringEdit.h
          ${PROJECT_SOURCE_DIR}/strutil/StringParse.h
          ${PROJECT_SOURCE_DIR}/strutil/StringSplit.h
          ${PROJECT_SOURCE_DIR}/strutil/StringConvert.h
        DESTINATION ${LOGGING_KIT_INCLUDE_DIR})

include(CMakePackageConfigHelpers)
install(EXPORT HexmorKitTargets NAMESPACE HexmorKit:: DESTINATION ${LOGGING_KIT_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/HexmorKitConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/HexmorKitConfig.cmake
                              INSTALL_DESTINATION ${LOGGING_KIT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/HexmorKitConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES
          ${PROJECT_BINARY_DIR}/HexmorKitConfig.cmake
          ${PROJECT_BINARY_DIR}/HexmorKitConfigVersion.cmake
          ${CMAKE_CURRENT_LIST_DIR}/HexmorPlugin.cmake
          ${CMAKE_CURRENT_LIST_DIR}/HexmorPlugin.map
          ${CMAKE_CURRENT_LIST_DIR}/HexmorPlugin.def
        DESTINATION ${LOGGING_KIT_CMAKE_DIR})

if(WIN32)
  # Tcl's DLL (and the zlib it uses) beside the programs, its script library where it looks
  # for it (../lib/tcl8.6 from the DLL), all from the Tcl the build found.
  cmake_path(GET TCL_LIBRARY PARENT_PATH tcl_lib_dir)
  cmake_path(GET tcl_lib_dir PARENT_PATH tcl_prefix)
  file(GLOB tcl_dlls ${tcl_prefix}/bin/tcl8*.dll ${tcl_prefix}/bin/zlib1.dll)
  install(FILES ${tcl_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The compiler's runtime DLLs the programs and the host DLL share (one copy per process, so
  # exceptions cross modules), beside them as in the build tree.
  install(FILES ${LOGGING_MINGW_RUNTIME_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR})
  foreach(dir tcl8.6 tcl8)
    if(IS_DIRECTORY ${tcl_prefix}/lib/${dir})
      install(DIRECTORY ${tcl_prefix}/lib/${dir} DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
  endforeach()
endif()

# ---- Packages (cpack) --------------------------------------------------------------------------
# A Debian package on Linux, a ZIP of the installed tree for Windows.
set(CPACK_PACKAGE_NAME hexmor-kit)
set(CPACK_PACKAGE_VENDOR "The Logging app developers")
set(CPACK_PACKAGE_CONTACT "The Logging app developers <logging-app@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Host shell, Logging plug-in, and the headers, libraries and CMake package for plug-ins")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # The run-time dependencies (Tcl, the C++ library) as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
endif()
include(CPack)

if(LOGGING_BUILD_TESTS)
  # Installs the kit (kit_install) or unpacks its package (kit_package), builds examples/plugin
  # against it and runs the example in the installed shell (cmake/KitTest.cmake).
  set(kit_test_options)
  if(CMAKE_TOOLCHAIN_FILE)
    list(APPEND kit_test_options -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE})
  endif()
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND kit_test_options -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  foreach(mode install package)
    add_test(NAME kit_${mode}
             COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                     -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DCONFIG=$<CONFIG>
                     -DGENERATOR=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER}
                     -DCPACK=${CMAKE_CPACK_COMMAND} -DNM=${CMAKE_NM} ${kit_test_options}
                     -P ${CMAKE_CURRENT_LIST_DIR}/KitTest.cmake)
    set_tests_properties(kit_${mode} PROPERTIES LABELS kit TIMEOUT 600)
  endforeach()
endif()
