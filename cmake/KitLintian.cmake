# Makes the Debian packages of the build with cpack (the three packages and, with
# DEBUG_PACKAGES, their -dbgsym packages) and checks them with lintian --pedantic: fails on any error or warning lintian
# reports, and on any tag a package overrides (the packages carry no overrides).
# Says "lintian is not installed", which the test counts as skipped, when it is not (Debian's
# package lintian; .ci/run installs it).
#
#   cmake -DBUILD_DIR=... -DCONFIG=... -DCPACK=... -DDEBUG_PACKAGES=ON|OFF -P KitLintian.cmake

find_program(LINTIAN lintian)
if(NOT LINTIAN)
  message("lintian is not installed (Debian package lintian): skipped")
  return()
endif()
set(packages "${BUILD_DIR}/kit test lintian")
file(REMOVE_RECURSE "${packages}")
execute_process(COMMAND ${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -C ${CONFIG}
                        -B ${packages}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cpack failed (${code}):\n${out}")
endif()
file(GLOB debs "${packages}/*.deb" "${packages}/*.ddeb")
# lintian's own temporary files go with the packages' folder.
file(MAKE_DIRECTORY "${packages}/tmp")
set(ENV{TMPDIR} "${packages}/tmp")
list(LENGTH debs count)
set(expected 3)
if(DEBUG_PACKAGES)
  set(expected 5)
endif()
if(NOT count EQUAL expected)
  message(FATAL_ERROR "expected ${expected} packages in ${packages}, found: ${debs}")
endif()
execute_process(COMMAND ${LINTIAN} --pedantic --show-overrides --fail-on error,warning ${debs}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings (exit ${code})")
endif()
if("\n${out}" MATCHES "\nO: ")
  message(FATAL_ERROR "a package overrides a lintian tag")
endif()
file(REMOVE_RECURSE "${packages}")
