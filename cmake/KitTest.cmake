# The kit as a plug-in author meets it: installs the build into a fresh prefix whose path has
# a blank in it (MODE install) or unpacks the packages cpack makes of it (MODE package: on
# Linux the runtime and the development package, the one depending on the other, into one
# tree), checks that the installed shell's version is the CMake package's, builds
# examples/plugin against the installed kit with warnings as errors, loads the example into the
# installed shell beside its Logging app, runs the example's commands and checks their answers;
# on Linux builds the example once more with nothing but the compiler and pkg-config's flags,
# and runs that too; an unpacked Windows kit also builds it by the README's Windows recipes as
# written. Fails at the first step that goes wrong, with its output.
#
#   cmake -DMODE=install|package -DBUILD_DIR=... -DSOURCE_DIR=... -DCONFIG=... -DGENERATOR=...
#         -DCXX=... -DCPACK=... [-DNM=...] [-DPKG_CONFIG=...] [-DTOOLCHAIN=...]
#         [-DEMULATOR=...] -P KitTest.cmake

set(work "${BUILD_DIR}/kit test ${MODE}")
set(prefix "${work}/kit prefix")
set(debian_packages FALSE)
set(example "${work}/example build")
set(run "${work}/run dir")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${run}")
# The installed shell's temporary logs stay where it makes them: here, removed with the rest.
file(MAKE_DIRECTORY "${work}/tmp")
set(ENV{TMPDIR} "${work}/tmp")

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}")
  endif()
endfunction()

if(MODE STREQUAL "package")
  # The package cpack makes, unpacked as a user's system would: the Debian package's files
  # under usr/, the ZIP's under its one top folder.
  set(packages "${work}/packages")
  step("making the package" ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -C ${CONFIG}
       -B ${packages})
  file(GLOB debs "${packages}/*.deb")
  file(GLOB package "${packages}/*.zip")
  set(unpacked "${work}/unpacked")
  file(MAKE_DIRECTORY "${unpacked}")
  if(debs)
    # The three packages (library, shell, development), each unpacked into one tree as a
    # system would install them, and that tree's / with the link of a merged /usr
    # (lib -> usr/lib), through which CMake may find the package.
    file(GLOB library "${packages}/libhexmor[0-9]*_*.deb")
    file(GLOB shell_package "${packages}/hexmor_*.deb")
    file(GLOB development "${packages}/libhexmor-dev_*.deb")
    list(LENGTH debs count)
    if(NOT count EQUAL 3 OR NOT library OR NOT shell_package OR NOT development)
      message(FATAL_ERROR "expected libhexmorN, hexmor and libhexmor-dev in ${packages}, "
                          "found: ${debs}")
    endif()
    foreach(deb IN LISTS debs)
      step("unpacking ${deb}" dpkg-deb -x ${deb} ${unpacked})
    endforeach()
    file(CREATE_LINK usr/lib "${unpacked}/lib" SYMBOLIC)
    set(debian_packages TRUE)
    # The library's package bears its SONAME's name, and the others need it of their version.
    execute_process(COMMAND dpkg-deb -f ${library} Package Version Depends Multi-Arch
                    OUTPUT_VARIABLE fields)
    file(GLOB soname RELATIVE "${unpacked}/usr/lib" "${unpacked}/usr/lib/*/libHexmor.so.[0-9]*")
    list(FILTER soname INCLUDE REGEX "[.]so[.][0-9]+$")
    string(REGEX REPLACE ".*/libHexmor[.]so[.]" "libhexmor" soname_package "${soname}")
    if(NOT fields MATCHES "Package: ${soname_package}\n" OR NOT fields MATCHES "libtcl8[.]6"
       OR NOT fields MATCHES "Multi-Arch: same")
      message(FATAL_ERROR "the library's package is not ${soname_package} (${soname}), "
                          "Multi-Arch: same, depending on Tcl:\n${fields}")
    endif()
    string(REGEX MATCH "Version: ([^\n]+)" version_field "${fields}")
    set(version "${CMAKE_MATCH_1}")
    foreach(deb IN ITEMS ${shell_package} ${development})
      execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
      if(NOT depends MATCHES "${soname_package} \\(= ${version}\\)")
        message(FATAL_ERROR "${deb} does not depend on ${soname_package} of its version "
                            "(${version}): ${depends}")
      endif()
    endforeach()
    # The shlibs entry asks for this version or a later one of the same SONAME.
    execute_process(COMMAND dpkg-deb --info ${library} shlibs OUTPUT_VARIABLE shlibs)
    string(STRIP "${shlibs}" shlibs)
    string(REGEX REPLACE "^libhexmor" "" major "${soname_package}")
    if(NOT shlibs STREQUAL "libHexmor ${major} ${soname_package} (>= ${version})")
      message(FATAL_ERROR "the library's shlibs: \"${shlibs}\"")
    endif()
    set(prefix "${unpacked}/usr")
  else()
    list(LENGTH package count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "expected one package in ${packages}, found: ${package}")
    endif()
    step("unpacking the package" ${CMAKE_COMMAND} -E chdir ${unpacked}
         ${CMAKE_COMMAND} -E tar xf ${package})
    file(GLOB prefix LIST_DIRECTORIES true "${unpacked}/*")
  endif()
else()
  step("installing the kit" ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG}
       --prefix ${prefix})
endif()

# The installed shell tells the version of the CMake package beside it.
set(shell "${prefix}/bin/hexmor")
if(EMULATOR)
  set(shell "${prefix}/bin/hexmor.exe")
endif()
file(GLOB_RECURSE version_file "${prefix}/HexmorKitConfigVersion.cmake")
file(STRINGS "${version_file}" version_line REGEX "^set\\(PACKAGE_VERSION ")
string(REGEX MATCH "\"([^\"]+)\"" _ "${version_line}")
set(package_version "${CMAKE_MATCH_1}")
execute_process(COMMAND ${EMULATOR} ${shell} --version RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(STRIP "${out}" out)
if(NOT code EQUAL 0 OR package_version STREQUAL "" OR NOT out STREQUAL "hexmor ${package_version}")
  message(FATAL_ERROR "the installed shell's --version answered (exit ${code}) \"${out}\" ${err}"
                      "; the CMake package is of version \"${package_version}\"")
endif()

# The options that configure a project against the installed kit.
set(against_kit -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_CXX_COMPILER=${CXX}
                -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  # A cross build uses the toolchain file the kit carries, which finds the kit by
  # CMAKE_PREFIX_PATH as the README's recipe names it.
  list(APPEND against_kit --toolchain ${prefix}/lib/cmake/HexmorKit/toolchain-mingw.cmake)
endif()
set(configure -S ${SOURCE_DIR}/examples/plugin -B ${example} ${against_kit})
step("configuring the example" ${CMAKE_COMMAND} ${configure})
step("building the example" ${CMAKE_COMMAND} --build ${example} --config ${CONFIG})
if(debian_packages)
  # Found from the root's spelling (/lib/<multiarch>/cmake through the link to usr/lib), the
  # package still names its files under usr/.
  step("configuring and building the example against the kit found from /"
       ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/plugin -B "${work}/from root" ${against_kit}
       -DCMAKE_PREFIX_PATH=${unpacked})
  step("building the example against the kit found from /"
       ${CMAKE_COMMAND} --build "${work}/from root" --config ${CONFIG})
endif()

# The example links the kit's host library; it must not have built one of its own.
file(GLOB_RECURSE copies "${example}/*Hexmor*.so*" "${example}/*Hexmor*.dll*"
                        "${example}/*Hexmor*.a")
if(copies)
  message(FATAL_ERROR "the example's build holds a host library of its own: ${copies}")
endif()
file(GLOB_RECURSE modules "${example}/Example.so" "${example}/Example.dll")
list(LENGTH modules count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one Example module in ${example}, found: ${modules}")
endif()

# A plug-in's dynamic symbols (a DLL's exports) are its entry and exit alone, as
# hexmor_add_plugin makes it.
set(export_tool -DNM=${NM})
if(TOOLCHAIN)
  set(export_tool -DOBJDUMP=${OBJDUMP})
endif()
step("checking the example's exports" ${CMAKE_COMMAND} -DMODULE=${modules} ${export_tool}
     -P ${SOURCE_DIR}/plugin/CheckExports.cmake)

# The Logging app comes from the installed shell, the example from --app: both in one host.
file(COPY ${SOURCE_DIR}/examples/plugin/example.tcl DESTINATION ${run})
function(run_example module how)
  execute_process(COMMAND ${EMULATOR} ${shell} --app ${module} example.tcl
                  WORKING_DIRECTORY ${run} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  set(expected "{RUN ONE} 2 {Example Logging}")
  if(NOT code EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "the installed shell with the example built ${how} answered "
                        "(exit ${code}):\n${out}\n${err}\nexpected:\n${expected}")
  endif()
  message(STATUS "installed shell and example built ${how}: ${out}")
endfunction()
run_example(${modules} "with CMake")

# Installed into the kit's plug-in folder (the example's own install rule, HexmorKit_PLUGIN_DIR),
# the example is found by its name alone, from a folder that has no such file.
step("installing the example into the kit's plug-in folder" ${CMAKE_COMMAND} --install ${example}
     --config ${CONFIG})
file(GLOB_RECURSE installed "${prefix}/*/Example${CMAKE_SHARED_MODULE_SUFFIX}"
                            "${prefix}/Example.so" "${prefix}/*/Example.dll")
if(NOT installed)
  message(FATAL_ERROR "the example's install put no Example module under ${prefix}")
endif()
run_example(Example "with CMake, installed into the plug-in folder")
file(REMOVE ${installed})

# The same example built with pkg-config's flags alone, no CMake, on a system with pkg-config.
if(PKG_CONFIG)
  file(GLOB_RECURSE pc_file "${prefix}/hexmor-pathutil.pc")
  cmake_path(GET pc_file PARENT_PATH pc_dir)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  # The packages' files name the system's prefix, /usr; an installed tree's lie relative to
  # it. Unpacked, not installed, the packages' tree stands in for /usr.
  file(STRINGS "${pc_file}" pc_prefix REGEX "^prefix=")
  set(pc_options)
  if(debian_packages)
    if(NOT pc_prefix STREQUAL "prefix=/usr")
      message(FATAL_ERROR "the package's ${pc_file} says ${pc_prefix}, not prefix=/usr")
    endif()
    # (with its blanks escaped, as pkg-config escapes those of ${pcfiledir})
    string(REPLACE " " "\\ " escaped_prefix "${prefix}")
    set(pc_options --define-variable=prefix=${escaped_prefix})
  elseif(NOT pc_prefix MATCHES "^prefix=[$][{]pcfiledir[}]")
    message(FATAL_ERROR "the installed ${pc_file} says ${pc_prefix}, not a relative prefix")
  endif()
  execute_process(COMMAND ${PKG_CONFIG} ${pc_options} --variable=plugindir hexmor
                  OUTPUT_VARIABLE plugindir OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REPLACE "\\ " " " plugindir "${plugindir}")  # pkg-config's escaped blanks
  file(REAL_PATH "${plugindir}" plugindir)
  file(REAL_PATH "${prefix}/${APPDIR}" kit_plugindir)
  if(NOT plugindir STREQUAL kit_plugindir)
    message(FATAL_ERROR "pkg-config's plugindir is ${plugindir}, not ${kit_plugindir}")
  endif()
  execute_process(COMMAND ${PKG_CONFIG} ${pc_options} --cflags --libs hexmor-pathutil
                  RESULT_VARIABLE code
                  OUTPUT_VARIABLE flags ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs hexmor-pathutil failed:\n${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Linked with the kit's list of exports, as the README builds it: a version script, or on
  # Windows the module-definition file given to the linker with the sources.
  if(TOOLCHAIN)
    set(pc_module "${work}/pkg-config build/Example.dll")
    set(exports ${prefix}/${LIBDIR}/cmake/HexmorKit/HexmorPlugin.def)
  else()
    set(pc_module "${work}/pkg-config build/Example.so")
    set(exports -fPIC -Wl,--version-script=${prefix}/${LIBDIR}/cmake/HexmorKit/HexmorPlugin.map)
  endif()
  file(MAKE_DIRECTORY "${work}/pkg-config build")
  step("building the example with pkg-config's flags" ${CXX} -std=c++20 -Wall -Wextra -Werror
       -shared -o ${pc_module} ${SOURCE_DIR}/examples/plugin/Example.cpp ${flags} ${exports})
  run_example(${pc_module} "with pkg-config")
  # With the kit's list of exports, as the README links it, the module exports its entry and
  # exit alone.
  step("checking the exports of the example built with pkg-config" ${CMAKE_COMMAND}
       -DMODULE=${pc_module} ${export_tool} -P ${SOURCE_DIR}/plugin/CheckExports.cmake)
endif()

# The README's recipes for an unpacked Windows kit, run by the shell as the README writes them:
# its KIT is the unpacked ZIP (through a link whose path has no blank: the shell splits
# pkg-config's flags at every blank), its mine and Mine.cpp the example's folder and source,
# the rest folders of this run; the 32-bit kit's compiler is the README's with the i686 triplet.
# Both DLLs export the entry and exit alone, and run in the kit's shell.
if(MODE MATCHES "^package$" AND TOOLCHAIN AND PKG_CONFIG)
  set(recipes "${BUILD_DIR}/kit-test-windows-recipes")
  file(REMOVE_RECURSE "${recipes}")
  file(MAKE_DIRECTORY "${recipes}")
  file(CREATE_LINK "${prefix}" "${recipes}/kit" SYMBOLIC)
  execute_process(COMMAND sh ${SOURCE_DIR}/tools/readme-block HexmorPlugin.def
                          ${SOURCE_DIR}/README.md
                  OUTPUT_VARIABLE script ERROR_VARIABLE err COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "KIT/" "'${recipes}/kit'/" script "${script}")
  string(REPLACE "=KIT\n" "='${recipes}/kit'\n" script "${script}")
  string(REPLACE "-S mine " "-S '${SOURCE_DIR}/examples/plugin' " script "${script}")
  string(REPLACE "build-win64" "'${recipes}/build'" script "${script}")
  string(REPLACE "Mine.cpp" "'${SOURCE_DIR}/examples/plugin/Example.cpp'" script "${script}")
  string(REPLACE "Mine.dll" "'${recipes}/Example.dll'" script "${script}")
  if(CXX MATCHES "i686-w64-mingw32")
    string(REPLACE "x86_64-w64-mingw32-" "i686-w64-mingw32-" script "${script}")
  endif()
  file(WRITE "${recipes}/recipes.sh" "set -e\n${script}")
  execute_process(COMMAND sh recipes.sh WORKING_DIRECTORY "${recipes}" RESULT_VARIABLE code
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "the README's recipes for the Windows kit (exit ${code}):\n"
                        "${script}\n${out}\n${err}")
  endif()
  foreach(module IN ITEMS "${recipes}/build/Example.dll" "${recipes}/Example.dll")
    step("checking the exports of ${module}, built by the README's recipe" ${CMAKE_COMMAND}
         -DMODULE=${module} ${export_tool} -P ${SOURCE_DIR}/plugin/CheckExports.cmake)
    run_example("${module}" "by the README's Windows recipe")
  endforeach()
  file(REMOVE_RECURSE "${recipes}")
endif()

# The README's own plug-in, built by the README's CMake lines against the kit.
if(MODE STREQUAL "install")
  file(READ ${SOURCE_DIR}/README.md readme)
  # The text of the first ```LANGUAGE block of the README that holds `needle`.
  function(readme_block language needle out)
    set(rest "${readme}")
    while(1)
      string(FIND "${rest}" "\n```${language}\n" begin)
      if(begin EQUAL -1)
        message(FATAL_ERROR "README.md has no ${language} block with ${needle}")
      endif()
      string(LENGTH "\n```${language}\n" skip)
      math(EXPR begin "${begin} + ${skip}")
      string(SUBSTRING "${rest}" ${begin} -1 rest)
      string(FIND "${rest}" "\n```" end)
      string(SUBSTRING "${rest}" 0 ${end} block)
      string(FIND "${block}" "${needle}" found)
      if(NOT found EQUAL -1)
        set(${out} "${block}\n" PARENT_SCOPE)
        return()
      endif()
    endwhile()
  endfunction()
  readme_block(cmake "find_package(HexmorKit" lines)
  readme_block(cpp "int InitApp()" plugin)
  set(mine "${work}/readme plugin")
  file(WRITE "${mine}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
       "project(Mine LANGUAGES CXX)\nset(CMAKE_CXX_STANDARD 20)\n"
       "add_compile_options(-Wall -Wextra)\n${lines}")
  file(WRITE "${mine}/Mine.cpp" "${plugin}")
  step("configuring the README's plug-in" ${CMAKE_COMMAND} -S ${mine} -B ${mine}/build
       ${against_kit})
  step("building the README's plug-in" ${CMAKE_COMMAND} --build "${mine}/build" --config ${CONFIG})
  file(GLOB_RECURSE module "${mine}/build/Mine.so" "${mine}/build/Mine.dll")
  file(WRITE "${run}/mine.tcl" "puts [list [Hello -loud] [Hello]]\n")
  execute_process(COMMAND ${EMULATOR} ${shell} --app ${module} mine.tcl
                  WORKING_DIRECTORY ${run} RESULT_VARIABLE code OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(STRIP "${out}" out)
  if(NOT code EQUAL 0 OR NOT out STREQUAL "HELLO hello")
    message(FATAL_ERROR "the README's plug-in answered (exit ${code}):\n${out}\n${err}")
  endif()
  message(STATUS "the README's plug-in, built by its CMake lines: ${out}")

  # The README's recipes for a kit installed on Linux, run as the README writes them, by the
  # shell, in a folder of their own: its /opt/hexmor-kit is a prefix of this run's, its
  # build-plain this build (its example's build a folder here), its multiarch folder this
  # system's. The CMake recipe installs the kit, builds the example and runs it; the
  # pkg-config one builds the example again, linked with the kit's list of exports. The folder's
  # name has no blank: the shell splits pkg-config's flags at every blank, escaped or not.
  if(NOT TOOLCHAIN AND PKG_CONFIG)
    set(recipes "${BUILD_DIR}/kit-test-readme-recipes")
    file(REMOVE_RECURSE "${recipes}")
    file(MAKE_DIRECTORY "${recipes}")
    file(CREATE_LINK ${SOURCE_DIR}/examples "${recipes}/examples" SYMBOLIC)
    readme_block(sh "--app build-plain/example/Example.so" cmake_recipe)
    readme_block(sh "--version-script=" pkg_config_recipe)
    set(script "set -e\n${cmake_recipe}${pkg_config_recipe}")
    string(REPLACE "/opt/hexmor-kit" "'${recipes}/opt/hexmor-kit'" script "${script}")
    string(REPLACE "build-plain/example" "'${recipes}/example'" script "${script}")
    string(REPLACE "build-plain" "'${BUILD_DIR}'" script "${script}")
    string(REGEX REPLACE "/lib/[a-z0-9_]+-linux-gnu[a-z]*/" "/${LIBDIR}/" script "${script}")
    file(WRITE "${recipes}/recipes.sh" "${script}")
    execute_process(COMMAND sh recipes.sh WORKING_DIRECTORY "${recipes}" RESULT_VARIABLE code
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT code EQUAL 0 OR NOT out MATCHES "\n{RUN ONE} 2 {Example Logging}\n")
      message(FATAL_ERROR "the README's recipes for the installed kit (exit ${code}):\n"
                          "${script}\n${out}\n${err}")
    endif()
    run_example("${recipes}/Example.so" "by the README's pkg-config recipe")
    step("checking the exports of the example built by the README's pkg-config recipe"
         ${CMAKE_COMMAND} -DMODULE=${recipes}/Example.so ${export_tool}
         -P ${SOURCE_DIR}/plugin/CheckExports.cmake)
    file(REMOVE_RECURSE "${recipes}")
  endif()

  # A component the kit does not have fails the search, naming it and the ones there are.
  set(asking "${work}/unknown component")
  file(WRITE "${asking}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)\n"
       "project(Asking LANGUAGES CXX)\n"
       "find_package(HexmorKit CONFIG REQUIRED COMPONENTS pathutil nosuch)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${asking} -B ${asking}/build ${against_kit}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " err "${err}")
  if(code EQUAL 0 OR NOT err MATCHES "HexmorKit has no component nosuch; its components are Hexmor, pathutil")
    message(FATAL_ERROR "asking for an unknown component answered (exit ${code}):\n${err}")
  endif()
endif()
file(REMOVE_RECURSE "${work}")
