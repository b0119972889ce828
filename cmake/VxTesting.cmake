# vx_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [SANITIZED_ALONE] [LABELS ...])
# One GoogleTest executable per component folder; each case is registered with
# CTest. Test programs land outside the application root so that a test never
# mistakes the build's root for its own.
function(vx_add_test name)
  if(NOT VX_BUILD_TESTS OR (WIN32 AND name IN_LIST VX_WINDOWS_UNTESTED))
    return()
  endif()
  # TIMEOUT: seconds each of its tests may take (60 unless given).
  cmake_parse_arguments(T "GUI;SANITIZED_ALONE" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  if(WIN32 OR VX_SANITIZE)
    # Under wine every program start costs seconds, and more on a busy
    # machine: a test that starts the programs a few dozen times gets four
    # times the bound, as scripts/run-windows-tests gives ctest's default.
    # Instrumented programs run a few times slower too, and a test's own
    # bound stands before the one scripts/run-tests gives ctest there.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 4")
  endif()
  if(WIN32)
    # The Windows build leaves out the test files that speak POSIX only and
    # adds the tests of its own Windows branches (cmake/VxWindows.cmake).
    vx_windows_test_sources(${name} T_SOURCES)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vx_testing GTest::gtest GTest::gtest_main)
  if(WIN32)
    target_compile_options(${name} PRIVATE -include "${CMAKE_SOURCE_DIR}/common/testing/posix_env_win.hpp")
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VX_TEST_BIN_DIR}")
  if(T_GUI)
    # One ENVIRONMENT entry only: discovered tests cannot carry a list there.
    target_link_libraries(${name} PRIVATE vx_testing_gui)
  endif()
  # Under wine the build's folders are seen through drive Z:.
  set(_root "${VX_APP_ROOT}")
  if(WIN32 AND CMAKE_CROSSCOMPILING)
    set(_root "Z:${VX_APP_ROOT}")
  endif()
  # A program under wine on a busy machine can take long to list its tests.
  if(WIN32)
    set(_discovery_timeout 300)
  else()
    set(_discovery_timeout 60)
  endif()
  # SANITIZED_ALONE: in a sanitizer build these tests run with no other test
  # beside them. Their window reads an instrumented service answering within
  # the client's own quarter-second status timeout, which a machine full of
  # instrumented tests cannot keep to.
  set(_serial FALSE)
  if(T_SANITIZED_ALONE AND VX_SANITIZE)
    set(_serial TRUE)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT ${_discovery_timeout}
    PROPERTIES ENVIRONMENT "VX_BUILD_ROOT=${_root}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
               RUN_SERIAL ${_serial})
endfunction()
include(GoogleTest)
