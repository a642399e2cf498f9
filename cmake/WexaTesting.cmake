# Tests: one GoogleTest executable per test file group, every test labelled with
# the folder it belongs to (platform, app, engine, fxscript, image, model, render,
# demo, tools), so that `ctest -L engine` runs one folder.
include(CTest)
find_package(GTest REQUIRED)
include(GoogleTest)

# wexa_add_test(<name> LABEL <label> SOURCES <files...> [LIBS <libs...>])
function(wexa_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "wexa_add_test(${name}) needs a LABEL")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${WEXA_SOURCE_ROOT} ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
               ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endfunction()
