# Widget-free pieces of the desktop application: the service client and the
# LED state model. No Qt here, so tests and the standalone game manager link
# them without a display.
set(_vx_main_dir ${CMAKE_CURRENT_LIST_DIR}/..)

add_library(vx_service_client STATIC
  ${_vx_main_dir}/ServiceAdapter.cpp
  ${_vx_main_dir}/value_read.cpp)
target_include_directories(vx_service_client PUBLIC ${_vx_main_dir})
target_link_libraries(vx_service_client PUBLIC vx_common)
set_target_properties(vx_service_client PROPERTIES AUTOMOC OFF)

add_library(vx_app_model STATIC
  ${_vx_main_dir}/colour_text.cpp
  ${_vx_main_dir}/led_state.cpp
  ${_vx_main_dir}/led_order.cpp
  ${_vx_main_dir}/controller_config.cpp)
target_link_libraries(vx_app_model PUBLIC vx_service_client)
set_target_properties(vx_app_model PROPERTIES AUTOMOC OFF)

vx_add_test(vx_service_client_tests
  SOURCES ${_vx_main_dir}/tests/service_adapter_test.cpp
          ${_vx_main_dir}/tests/service_adapter_live_test.cpp
          ${_vx_main_dir}/tests/fake_listener.cpp
  LIBS vx_service_client
  LABELS client)
# The live tests run the real service from the build's root.
if(TARGET vx_service_client_tests AND TARGET Lumora)
  add_dependencies(vx_service_client_tests Lumora)
endif()

vx_add_test(vx_app_model_tests
  SOURCES ${_vx_main_dir}/tests/led_state_test.cpp
          ${_vx_main_dir}/tests/led_order_test.cpp
          ${_vx_main_dir}/tests/controller_config_test.cpp
  LIBS vx_app_model
  LABELS client)
