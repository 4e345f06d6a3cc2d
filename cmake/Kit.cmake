# The kit for plug-in authors, as `cmake --install` lays it out (LIB is CMAKE_INSTALL_LIBDIR:
# lib/<multiarch tuple> on Debian, lib on Windows):
#
#   bin/                       the shell hexmor (on Windows also Hexmor.dll, the Logging module,
#                              Tcl's DLLs)
#   LIB/                       the host library libHexmor.so.MAJOR with its links (on Windows
#                              its import library), libhexmor-pathutil.a, libhexmor-strutil.a
#   LIB/hexmor/                the plug-in folder: the Logging module, and any plug-in
#                              installed there, which the shell's --app finds by name (on
#                              Windows the shell's own folder)
#   lib/tcl8.6, lib/tcl8       Tcl's script library, on Windows only (Debian's Tcl has its own)
#   include/HexmorKit/         the host's declarations, HexmorVersion.h, the path and string
#                              headers
#   LIB/cmake/HexmorKit/       the CMake package HexmorKit: imported targets HexmorKit::Hexmor,
#                              ::pathutil, ::strutil, ::Logging, ::shell, and hexmor_add_plugin
#   LIB/pkgconfig/             hexmor.pc, hexmor-pathutil.pc, hexmor-strutil.pc
#   share/doc/<package>/       the licence and the changes (on Windows LICENSE, CHANGELOG.md and
#                              README.md in share/doc/hexmor-kit); the development package's
#                              also README.md and examples/plugin
#   share/man/man1/hexmor.1    the shell's manual page
#
# Three install components, one per Debian package: library (the host library alone, named
# after its SONAME so that two of them install side by side), shell (the shell, its manual page
# and the Logging module) and development (everything a plug-in is built with).
#
# Run paths are relative ($ORIGIN), so an installed tree works wherever it is unpacked.

# The Debian packages, one per install component (the packages' section below).
set(LOGGING_KIT_LIBRARY_PACKAGE libhexmor${PROJECT_VERSION_MAJOR})
set(LOGGING_KIT_SHELL_PACKAGE hexmor)
set(LOGGING_KIT_DEV_PACKAGE libhexmor-dev)

# The time the packages and their changelogs carry: SOURCE_DATE_EPOCH when the environment gives
# it, else the last commit's date, else CHANGELOG.md's modification time, never the time of
# the build; so two builds of one commit make the same bytes.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(LOGGING_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  set(LOGGING_SOURCE_DATE_EPOCH "")
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE LOGGING_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET RESULT_VARIABLE git_result)
    if(NOT git_result EQUAL 0)
      set(LOGGING_SOURCE_DATE_EPOCH "")
    endif()
  endif()
  if(NOT LOGGING_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${PROJECT_SOURCE_DIR}/CHANGELOG.md LOGGING_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()

set(LOGGING_KIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/HexmorKit)
# Who makes the kit, as its packages and its changelog name them.
set(LOGGING_KIT_CONTACT "The Logging app developers <logging-app@example.org>")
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

# Names that cannot collide with another library's in a system folder.
set_target_properties(pathutil PROPERTIES OUTPUT_NAME hexmor-pathutil)
set_target_properties(strutil PROPERTIES OUTPUT_NAME hexmor-strutil)

install(TARGETS Hexmor hexmor_api strutil pathutil
        EXPORT HexmorKitTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# The programs have an export set of their own, installed with them: the CMake package finds
# HexmorKit::shell and HexmorKit::Logging when the shell's package is there, and needs them not.
install(TARGETS hexmor EXPORT HexmorKitShellTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT shell)
install(TARGETS Logging EXPORT HexmorKitShellTargets
        LIBRARY DESTINATION ${LOGGING_APP_INSTALL_DIR} COMPONENT shell)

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
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/kit-install/${header} CONTENT "${text}" @ONLY)
  list(APPEND kit_host_headers ${PROJECT_BINARY_DIR}/kit-install/${header})
endforeach()

# The path and string libraries' public headers, installed as they stand.
set(kit_library_headers)
foreach(header pathutil/FilePath.h pathutil/PathNaming.h pathutil/FileSystem.h
               pathutil/Locations.h strutil/StringCompare.h strutil/StringEdit.h
               strutil/StringParse.h strutil/StringSplit.h strutil/StringConvert.h)
  list(APPEND kit_library_headers ${PROJECT_SOURCE_DIR}/${header})
endforeach()
install(FILES ${kit_host_headers} ${PROJECT_BINARY_DIR}/kit-include/HexmorVersion.h
              ${kit_library_headers}
        DESTINATION ${LOGGING_KIT_INCLUDE_DIR} COMPONENT development)

include(CMakePackageConfigHelpers)
install(EXPORT HexmorKitTargets NAMESPACE HexmorKit:: DESTINATION ${LOGGING_KIT_CMAKE_DIR}
        COMPONENT development)
install(EXPORT HexmorKitShellTargets NAMESPACE HexmorKit:: DESTINATION ${LOGGING_KIT_CMAKE_DIR}
        COMPONENT shell)
# The plug-in folder relative to the installation's root, for the package's HexmorKit_PLUGIN_DIR.
set(LOGGING_KIT_PLUGIN_DIR ${LOGGING_APP_INSTALL_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/HexmorKitConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/HexmorKitConfig.cmake
                              INSTALL_DESTINATION ${LOGGING_KIT_CMAKE_DIR}
                              PATH_VARS LOGGING_KIT_PLUGIN_DIR)
# The version policy (README, "Versions and compatibility"): within one major version a kit
# only adds to the interface, so a plug-in asking for 0.1 is served by 0.2 as by 0.1, and a
# new major version is a new SONAME.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/HexmorKitConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES
          ${PROJECT_BINARY_DIR}/HexmorKitConfig.cmake
          ${PROJECT_BINARY_DIR}/HexmorKitConfigVersion.cmake
          ${CMAKE_CURRENT_LIST_DIR}/HexmorPlugin.cmake
        DESTINATION ${LOGGING_KIT_CMAKE_DIR} COMPONENT development)
# A Windows kit made by the mingw-w64 cross build carries its toolchain, with which CMake finds
# the kit where CMAKE_PREFIX_PATH says, as on any other system.
if(WIN32 AND LOGGING_MINGW_TRIPLET)
  file(RELATIVE_PATH kit_cmake_to_root /${LOGGING_KIT_CMAKE_DIR} /)
  string(REPLACE "_" "-" LOGGING_MINGW_ARCH_PACKAGE "${CMAKE_SYSTEM_PROCESSOR}")
  configure_file(${CMAKE_CURRENT_LIST_DIR}/HexmorKitToolchain.cmake.in
                 ${PROJECT_BINARY_DIR}/kit-install/toolchain-mingw.cmake @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/kit-install/toolchain-mingw.cmake
                ${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake
          DESTINATION ${LOGGING_KIT_CMAKE_DIR} COMPONENT development)
endif()
# The list of what a plug-in exports, in the form of the system's linker.
if(WIN32)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/HexmorPlugin.def DESTINATION ${LOGGING_KIT_CMAKE_DIR}
          COMPONENT development)
else()
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/HexmorPlugin.map DESTINATION ${LOGGING_KIT_CMAKE_DIR}
          COMPONENT development)
endif()

# pkg-config files. A system installation (the packages' /usr) names its prefix, so that
# pkg-config leaves out the system's own -I and -L; any other installation is relocatable,
# its prefix relative to where the file lies (${pcfiledir}), as the CMake package is. Which one
# is decided when the files are installed, by the prefix they are installed under.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
set(pc_url "https://example.org/logging-app")
set(kit_pc_files)
foreach(pc hexmor hexmor-pathutil hexmor-strutil)
  set(pc_libs_more "")
  if(pc STREQUAL "hexmor")
    set(pc_description "The host's declarations and library, for plug-ins")
    set(pc_requires "")
    set(pc_lib Hexmor)
  elseif(pc STREQUAL "hexmor-pathutil")
    set(pc_description "Path and file utilities for plug-ins (static)")
    set(pc_requires "hexmor-strutil = ${PROJECT_VERSION}, hexmor = ${PROJECT_VERSION}")
    set(pc_lib hexmor-pathutil)
    # The static library's own system libraries (its Windows layer's).
    if(WIN32)
      set(pc_libs_more " -lshlwapi -ladvapi32")
    endif()
  else()
    set(pc_description "String utilities for plug-ins (static)")
    set(pc_requires "")
    set(pc_lib hexmor-strutil)
  endif()
  foreach(kind relocatable system)
    if(kind STREQUAL "system")
      set(pc_prefix "/usr")
    else()
      set(pc_prefix "\${pcfiledir}/${pc_to_prefix}")
    endif()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/hexmor.pc.in
                   ${PROJECT_BINARY_DIR}/kit-install/pc-${kind}/${pc}.pc @ONLY)
  endforeach()
  list(APPEND kit_pc_files ${pc}.pc)
endforeach()
install(CODE "
  set(kind relocatable)
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(kind system)
  endif()
  foreach(pc ${kit_pc_files})
    file(INSTALL \"${PROJECT_BINARY_DIR}/kit-install/pc-\${kind}/\${pc}\"
         DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
  endforeach()" COMPONENT development)

# The licence and the changes. Elsewhere than on Windows, as Debian lays them out for each of
# the packages: share/doc/<package>/copyright (the licence) and changelog.gz (CHANGELOG.md's
# entries, in Debian's form), the development package's README.md and examples/plugin, and the
# shell's manual page, compressed.
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/hexmor-kit COMPONENT development)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/KitDocs.cmake)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KitReference.cmake)

if(WIN32)
  # Tcl's DLL (and the zlib it uses) beside the programs, its script library where it looks
  # for it (../lib/tcl8.6 from the DLL), all from the Tcl the build found.
  cmake_path(GET TCL_LIBRARY PARENT_PATH tcl_lib_dir)
  cmake_path(GET tcl_lib_dir PARENT_PATH tcl_prefix)
  file(GLOB tcl_dlls ${tcl_prefix}/bin/tcl8*.dll ${tcl_prefix}/bin/zlib1.dll)
  install(FILES ${tcl_dlls} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT shell)
  # The compiler's runtime DLLs the programs and the host DLL share (one copy per process, so
  # exceptions cross modules), beside them as in the build tree.
  install(FILES ${LOGGING_MINGW_RUNTIME_FILES} DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT shell)
  # A stripping installation (cpack's, install/strip) strips these copies too, as it strips the
  # project's own binaries: the compiler's runtime comes with its debug information (libstdc++
  # some 20 MB of it).
  set(kit_dll_names)
  foreach(dll IN LISTS tcl_dlls LOGGING_MINGW_RUNTIME_FILES)
    cmake_path(GET dll FILENAME name)
    list(APPEND kit_dll_names ${name})
  endforeach()
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(dll ${kit_dll_names})
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
                        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${dll}\"
                        RESULT_VARIABLE code)
        if(NOT code EQUAL 0)
          message(FATAL_ERROR \"stripping \${dll} failed\")
        endif()
      endforeach()
    endif()" COMPONENT shell)
  foreach(dir tcl8.6 tcl8)
    if(IS_DIRECTORY ${tcl_prefix}/lib/${dir})
      install(DIRECTORY ${tcl_prefix}/lib/${dir} DESTINATION ${CMAKE_INSTALL_LIBDIR}
              COMPONENT shell)
    endif()
  endforeach()
endif()

# ---- Packages (cpack) --------------------------------------------------------------------------
# On Linux three Debian packages, one per install component, split as Debian splits a library:
#   libhexmorMAJOR  (library) the host library alone, named after its SONAME, Multi-Arch: same,
#                   with its shlibs and symbols files (cmake/debian/libhexmorMAJOR.symbols);
#   hexmor          (shell) the shell, its manual page and the Logging module, which use the
#                   host's own members and so depend on the library of their very version;
#   libhexmor-dev   (development) headers, the .so link, static libraries, the CMake package and
#                   the pkg-config files, the README and the example plug-in.
# Debug information, when the build has it, goes into a -dbgsym package beside each (.ddeb), the
# shipped binaries keep a .gnu_debuglink to it. For Windows a ZIP of the whole installed tree.
set(CPACK_PACKAGE_NAME hexmor-kit)
set(CPACK_PACKAGE_VENDOR "The Logging app developers")
set(CPACK_PACKAGE_CONTACT "${LOGGING_KIT_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Host shell, Logging plug-in, and the headers, libraries and CMake package for plug-ins")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(WIN32)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME win32)
  else()
    set(CPACK_SYSTEM_NAME win64)
  endif()
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL library shell development)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # A build with debug information (Debug, RelWithDebInfo) puts it into -dbgsym packages; the
  # packages of any build are stripped.
  if(CMAKE_BUILD_TYPE MATCHES "^(Debug|RelWithDebInfo)$")
    set(LOGGING_KIT_DEBUG_PACKAGES ON)
    set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
  else()
    set(LOGGING_KIT_DEBUG_PACKAGES OFF)
    set(CPACK_STRIP_FILES ON)
  endif()
  # Each package's description: its summary line, then the long text. (The common summary
  # above is the ZIP's; cpack would put it before each.)
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${LOGGING_KIT_LIBRARY_PACKAGE})
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "Host library of the host shell hexmor
The application manager and script evaluator of a host that loads plug-in
modules, on Tcl 8.6: apps, commands, arguments, listeners, settings. Plug-ins
built with libhexmor-dev link it.")
  set(CPACK_DEBIAN_SHELL_PACKAGE_NAME ${LOGGING_KIT_SHELL_PACKAGE})
  set(CPACK_DEBIAN_SHELL_PACKAGE_SECTION interpreters)
  set(CPACK_DEBIAN_SHELL_PACKAGE_DEPENDS "${LOGGING_KIT_LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_SHELL_DESCRIPTION "Host shell with the Logging plug-in
A Tcl 8.6 prompt inside a host that loads plug-in modules: the shell hexmor
and the Logging plug-in, which records the host's messages in a main log and
a debug log and moves the logs where a script asks.")
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${LOGGING_KIT_DEV_PACKAGE})
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${LOGGING_KIT_LIBRARY_PACKAGE} (= ${PROJECT_VERSION})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "Headers and libraries for plug-ins of the host shell
What a plug-in of the host shell hexmor is built with: the host's
declarations, the static path and string libraries, the CMake package
HexmorKit (with hexmor_add_plugin) and pkg-config files.")
  # The run-time dependencies (Tcl, the C++ library) as dpkg-shlibdeps finds them; the host
  # library is declared (shlibs: plug-ins need the version they were built with or a later one
  # of its major version) and handed to ldconfig by a trigger.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_SHELL_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/bin)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # Run by cpack once it has made the packages (cmake/debian/FinishPackages.cmake): the
  # library's symbols checked and recorded, Multi-Arch, and every package made again
  # reproducibly.
  set(LOGGING_KIT_SYMBOLS ${CMAKE_CURRENT_LIST_DIR}/debian/${LOGGING_KIT_LIBRARY_PACKAGE}.symbols)
  if(NOT EXISTS ${LOGGING_KIT_SYMBOLS})
    message(FATAL_ERROR "${LOGGING_KIT_SYMBOLS} is missing: a new major version starts the "
                        "symbols file of its new SONAME")
  endif()
  set(CPACK_LOGGING_SYMBOLS ${LOGGING_KIT_SYMBOLS})
  set(CPACK_LOGGING_LIBRARY_PACKAGE ${LOGGING_KIT_LIBRARY_PACKAGE})
  set(CPACK_LOGGING_MULTIARCH_SAME ${LOGGING_KIT_LIBRARY_PACKAGE} ${LOGGING_KIT_DEV_PACKAGE})
  set(CPACK_LOGGING_SOURCE_DATE_EPOCH ${LOGGING_SOURCE_DATE_EPOCH})
  set(CPACK_LOGGING_CHECK_SYMBOLS ${CMAKE_CURRENT_LIST_DIR}/debian/CheckSymbols.cmake)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian/FinishPackages.cmake)
endif()
include(CPack)

# Installs the kit (kit_install) or unpacks its package (kit_package), builds examples/plugin
# against it and runs the example in the installed shell (cmake/KitTest.cmake).
find_program(LOGGING_PKG_CONFIG pkg-config)
set(kit_test_arguments -DBUILD_DIR=${PROJECT_BINARY_DIR} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
    -DGENERATOR=${CMAKE_GENERATOR} -DCXX=${CMAKE_CXX_COMPILER} -DCPACK=${CMAKE_CPACK_COMMAND}
    -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DPKG_CONFIG=${LOGGING_PKG_CONFIG}
    -DLIBDIR=${CMAKE_INSTALL_LIBDIR} -DAPPDIR=${LOGGING_APP_INSTALL_DIR})
if(CMAKE_TOOLCHAIN_FILE)
  list(APPEND kit_test_arguments -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE})
endif()
if(NOT LOGGING_BUILD_TESTS AND CMAKE_BUILD_TYPE)
  # A build without the suites (tools/windows-kit's) still tries its package so:
  #   cmake [-DEMULATOR=wine] -P <build>/KitPackageTest.cmake
  set(quoted)
  foreach(argument IN LISTS kit_test_arguments)
    string(APPEND quoted " \"${argument}\"")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/KitPackageTest.cmake
       "set(emulator)\nif(EMULATOR)\n  set(emulator \"-DEMULATOR=\${EMULATOR}\")\nendif()\n"
       "execute_process(COMMAND \"${CMAKE_COMMAND}\" -DMODE=package -DCONFIG=${CMAKE_BUILD_TYPE}"
       "${quoted} \${emulator}\n"
       "  -P \"${CMAKE_CURRENT_LIST_DIR}/KitTest.cmake\" COMMAND_ERROR_IS_FATAL ANY)\n")
endif()
if(LOGGING_BUILD_TESTS)
  set(kit_test_options)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND kit_test_options -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR})
  endif()
  foreach(mode install package)
    add_test(NAME kit_${mode}
             COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DCONFIG=$<CONFIG> ${kit_test_arguments}
                     ${kit_test_options}
                     -P ${CMAKE_CURRENT_LIST_DIR}/KitTest.cmake)
    set_tests_properties(kit_${mode} PROPERTIES LABELS kit TIMEOUT 600)
  endforeach()
  if(NOT WIN32)
    # The Debian packages are reproducible, their binaries hardened with the debug information
    # apart (cmake/KitDebian.cmake).
    add_test(NAME kit_debian
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG>
                     -DCPACK=${CMAKE_CPACK_COMMAND} -DREADELF=${CMAKE_READELF}
                     -DDEBUG_PACKAGES=${LOGGING_KIT_DEBUG_PACKAGES}
                     -P ${CMAKE_CURRENT_LIST_DIR}/KitDebian.cmake)
    set_tests_properties(kit_debian PROPERTIES LABELS kit TIMEOUT 600)
    # The host library's exports match its symbols file, and the check of them fails when the
    # library lacks a symbol the file lists.
    add_test(NAME kit_symbols
             COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:Hexmor>
                     -DPACKAGE=${LOGGING_KIT_LIBRARY_PACKAGE} -DVERSION=${PROJECT_VERSION}
                     -DSYMBOLS=${LOGGING_KIT_SYMBOLS} -DWORK=${PROJECT_BINARY_DIR}/kit-symbols-test
                     -DCHECK=${CMAKE_CURRENT_LIST_DIR}/debian/CheckSymbols.cmake
                     -P ${CMAKE_CURRENT_LIST_DIR}/debian/CheckSymbolsTest.cmake)
    set_tests_properties(kit_symbols PROPERTIES LABELS kit)
    # The Debian packages pass lintian (skipped where lintian is not installed).
    add_test(NAME kit_lintian
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONFIG=$<CONFIG>
                     -DCPACK=${CMAKE_CPACK_COMMAND} -DDEBUG_PACKAGES=${LOGGING_KIT_DEBUG_PACKAGES}
                     -P ${CMAKE_CURRENT_LIST_DIR}/KitLintian.cmake)
    set_tests_properties(kit_lintian PROPERTIES LABELS kit TIMEOUT 600
                         SKIP_REGULAR_EXPRESSION "lintian is not installed")
  endif()
endif()
