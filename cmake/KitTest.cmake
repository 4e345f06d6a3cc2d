# The kit as a plug-in author meets it: installs the build into a fresh prefix whose path has
# a blank in it (MODE install) or unpacks the package cpack makes of it (MODE package), builds examples/plugin against the installed package with warnings as errors,
# loads the example into the installed shell beside its Logging app, runs the example's
# commands and checks their answers. Fails at the first step that goes wrong, with its output.
#
#   cmake -DMODE=install|package -DBUILD_DIR=... -DSOURCE_DIR=... -DCONFIG=... -DGENERATOR=...
#         -DCXX=... -DCPACK=... [-DNM=...] [-DTOOLCHAIN=...] [-DEMULATOR=...] -P KitTest.cmake

set(work "${BUILD_DIR}/kit test ${MODE}")
set(prefix "${work}/kit prefix")
set(example "${work}/example build")
set(run "${work}/run dir")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${run}")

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
  file(GLOB package "${packages}/*.deb" "${packages}/*.zip")
  list(LENGTH package count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one package in ${packages}, found: ${package}")
  endif()
  set(unpacked "${work}/unpacked")
  file(MAKE_DIRECTORY "${unpacked}")
  if(package MATCHES "[.]deb$")
    step("unpacking the package" dpkg-deb -x ${package} ${unpacked})
    execute_process(COMMAND dpkg-deb -f ${package} Depends OUTPUT_VARIABLE depends)
    if(NOT depends MATCHES "libtcl8[.]6")
      message(FATAL_ERROR "the package does not depend on Tcl: ${depends}")
    endif()
    set(prefix "${unpacked}/usr")
  else()
    step("unpacking the package" ${CMAKE_COMMAND} -E chdir ${unpacked}
         ${CMAKE_COMMAND} -E tar xf ${package})
    file(GLOB prefix LIST_DIRECTORIES true "${unpacked}/*")
  endif()
else()
  step("installing the kit" ${CMAKE_COMMAND} --install ${BUILD_DIR} --config ${CONFIG}
       --prefix ${prefix})
endif()

# The options that configure a project against the installed kit.
set(against_kit -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${CONFIG} -DCMAKE_CXX_COMPILER=${CXX}
                -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  # A cross toolchain searches packages under its own root only; the kit is named directly.
  list(APPEND against_kit --toolchain ${TOOLCHAIN} -DHexmorKit_DIR=${prefix}/lib/cmake/HexmorKit)
endif()
set(configure -S ${SOURCE_DIR}/examples/plugin -B ${example} ${against_kit})
step("configuring the example" ${CMAKE_COMMAND} ${configure})
step("building the example" ${CMAKE_COMMAND} --build ${example} --config ${CONFIG})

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

# A plug-in's dynamic symbols are its entry and exit alone, as hexmor_add_plugin makes it.
if(NM AND NOT TOOLCHAIN)
  step("checking the example's exports" ${CMAKE_COMMAND} -DMODULE=${modules} -DNM=${NM}
       -P ${SOURCE_DIR}/plugin/CheckExports.cmake)
endif()

# The Logging app comes from the installed shell, the example from --app: both in one host.
file(COPY ${SOURCE_DIR}/examples/plugin/example.tcl DESTINATION ${run})
set(shell "${prefix}/bin/hexmor")
if(EMULATOR)
  set(shell "${prefix}/bin/hexmor.exe")
endif()
execute_process(COMMAND ${EMULATOR} ${shell} --app ${modules} example.tcl
                WORKING_DIRECTORY ${run} RESULT_VARIABLE code OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
string(STRIP "${out}" out)
set(expected "{RUN ONE} 2 {Example Logging}")
if(NOT code EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "the installed shell with the example answered (exit ${code}):\n"
                      "${out}\n${err}\nexpected:\n${expected}")
endif()
message(STATUS "installed shell and example: ${out}")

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
endif()
file(REMOVE_RECURSE "${work}")
