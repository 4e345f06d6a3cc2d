# Runs a test's command with a temporary folder of its own: TMPDIR names SCRATCH, made empty
# before and removed after, so that nothing the command leaves there (the temporary logs of
# each shell it starts, which stay by design) reaches the machine's temporary folder. Exits
# with the command's status; its output passes through.
#
#   cmake -DSCRATCH=DIR -P ScratchTmpdir.cmake -- COMMAND ARG...

set(command)
set(seen_separator FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 0 ${last})
  if(seen_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(seen_separator TRUE)
  endif()
endforeach()
if(NOT SCRATCH OR NOT command)
  message(FATAL_ERROR "usage: cmake -DSCRATCH=DIR -P ScratchTmpdir.cmake -- COMMAND ARG...")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env "TMPDIR=${SCRATCH}" ${command}
                RESULT_VARIABLE code)
file(REMOVE_RECURSE "${SCRATCH}")
if(NOT code EQUAL 0)
  message(FATAL_ERROR "exit status ${code}")
endif()
