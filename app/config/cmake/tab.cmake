# The CONTROLLER CONFIG tab of the desktop application.
if(VX_BUILD_GUI)
  add_library(vx_config_tab STATIC
    ${CMAKE_CURRENT_LIST_DIR}/../ControllerConfigTab.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../ControllerConfigTab.hpp)
  target_include_directories(vx_config_tab PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  target_link_libraries(vx_config_tab PUBLIC vx_app_main)
endif()
