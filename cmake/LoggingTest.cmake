# logging_cc_test(NAME <target> SOURCES <file>... [DEPS <library>...] [DEFINES <definition>...])
#
# A GoogleTest program of this tree: the executable <target> built from SOURCES, linked with
# DEPS and GoogleTest's main, compiled with DEFINES. Each of its tests becomes a ctest test of
# its own (gtest_discover_tests, listed when ctest runs rather than at build time) and runs in
# a process of its own, so module-wide caches start empty in every test.
#
#   logging_cc_test(NAME strutil_StringEdit_test SOURCES StringEdit_test.cpp DEPS strutil)

function(logging_cc_test)
  cmake_parse_arguments(PARSE_ARGV 0 CC_TEST "" "NAME" "SOURCES;DEPS;DEFINES")
  if(NOT CC_TEST_NAME OR NOT CC_TEST_SOURCES)
    message(FATAL_ERROR "logging_cc_test needs NAME and SOURCES")
  endif()
  if(CC_TEST_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "logging_cc_test(${CC_TEST_NAME}): unknown arguments ${CC_TEST_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${CC_TEST_NAME} ${CC_TEST_SOURCES})
  target_link_libraries(${CC_TEST_NAME} PRIVATE ${CC_TEST_DEPS} GTest::gtest_main)
  if(CC_TEST_DEFINES)
    target_compile_definitions(${CC_TEST_NAME} PRIVATE ${CC_TEST_DEFINES})
  endif()
  gtest_discover_tests(${CC_TEST_NAME} DISCOVERY_MODE PRE_TEST)
endfunction()
