# vx_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI] [LABELS ...])
# One GoogleTest executable per component folder; each case is registered with
# CTest. Test programs land outside the application root so that a test never
# mistakes the build's root for its own.
function(vx_add_test name)
  if(NOT VX_BUILD_TESTS)
    return()
  endif()
  # TIMEOUT: seconds each of its tests may take (60 unless given).
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 60)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vx_testing GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${VX_TEST_BIN_DIR}")
  if(T_GUI)
    # One ENVIRONMENT entry only: discovered tests cannot carry a list there.
    target_link_libraries(${name} PRIVATE vx_testing_gui)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 30
    PROPERTIES ENVIRONMENT "VX_BUILD_ROOT=${VX_APP_ROOT}" TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
endfunction()
include(GoogleTest)
