# Makes the Debian packages of the build with cpack and checks both with lintian: fails on any
# error or warning lintian reports (the packages' own overrides, each with its reason, apply;
# lintian then exits 0, where --show-overrides would make it count them).
# Says "lintian is not installed", which the test counts as skipped, when it is not (Debian's
# package lintian; .ci/run installs it).
#
#   cmake -DBUILD_DIR=... -DCONFIG=... -DCPACK=... -P KitLintian.cmake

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
file(GLOB debs "${packages}/*.deb")
# lintian's own temporary files go with the packages' folder.
file(MAKE_DIRECTORY "${packages}/tmp")
set(ENV{TMPDIR} "${packages}/tmp")
list(LENGTH debs count)
if(NOT count EQUAL 2)
  message(FATAL_ERROR "expected the two packages in ${packages}, found: ${debs}")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${debs}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lintian found errors or warnings (exit ${code})")
endif()
file(REMOVE_RECURSE "${packages}")
