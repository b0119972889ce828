# Front-end plug-in installer: widget-free engine behind the FRONTENDS box.
add_library(vx_plugin_installer STATIC
  ${CMAKE_CURRENT_LIST_DIR}/../attract_cfg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../file_keeping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../plugin_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../plugin_installer.cpp)
target_include_directories(vx_plugin_installer PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(vx_plugin_installer PUBLIC vx_common)

vx_add_test(vx_plugin_installer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../tests/attract_cfg_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/plugin_script_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../tests/plugin_installer_test.cpp
  LIBS vx_plugin_installer
  LABELS installer)
if(TARGET vx_plugin_installer_tests)
  target_compile_definitions(vx_plugin_installer_tests PRIVATE
    VX_INSTALLER_FIXTURES="${CMAKE_CURRENT_LIST_DIR}/../tests/fixtures")
endif()
