# The VexilonV2 program: settings, theme, start-up, the main window frame and
# the canvas-drawn widgets. The settings and theme rules are widget-free so that
# their tests need no display.
set(_vx_shell_dir ${CMAKE_CURRENT_LIST_DIR}/..)

add_library(vx_app_settings STATIC
  ${_vx_shell_dir}/app_settings.cpp
  ${_vx_shell_dir}/serial_port_text.cpp
  ${_vx_shell_dir}/runtime_error_log.cpp
  ${_vx_shell_dir}/tab_build_report.cpp
  ${_vx_shell_dir}/startup_tables.cpp
  ${_vx_shell_dir}/window_frame.cpp
  ${_vx_shell_dir}/asset_path.cpp)
target_include_directories(vx_app_settings PUBLIC ${_vx_shell_dir})
target_link_libraries(vx_app_settings PUBLIC vx_common)
set_target_properties(vx_app_settings PROPERTIES AUTOMOC OFF)

add_library(vx_app_theme STATIC
  ${_vx_shell_dir}/vx_theme.cpp
  ${_vx_shell_dir}/widget_colours.cpp)
target_include_directories(vx_app_theme PUBLIC ${_vx_shell_dir})
target_link_libraries(vx_app_theme PUBLIC vx_common vx_app_model)
set_target_properties(vx_app_theme PROPERTIES AUTOMOC OFF)

vx_add_test(vx_app_shell_tests
  SOURCES ${_vx_shell_dir}/tests/app_settings_test.cpp
          ${_vx_shell_dir}/tests/theme_test.cpp
          ${_vx_shell_dir}/tests/startup_text_test.cpp
          ${_vx_shell_dir}/tests/window_frame_test.cpp
  LIBS vx_app_settings vx_app_theme
  LABELS shell)

if(NOT VX_BUILD_GUI)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Test)

if(NOT TARGET PkgConfig::VX_SDL)
  pkg_check_modules(VX_SDL REQUIRED IMPORTED_TARGET sdl2 SDL2_mixer)
endif()

add_library(vx_app_main STATIC
  ${_vx_shell_dir}/AppState.cpp
  ${_vx_shell_dir}/ArcadeGUI_V2.cpp
  ${_vx_shell_dir}/ArcadeGUI_V2_frame.cpp
  ${_vx_shell_dir}/CompactDial.cpp
  ${_vx_shell_dir}/DeckTab.cpp
  ${_vx_shell_dir}/ModernButton.cpp
  ${_vx_shell_dir}/MultiColorButton.cpp
  ${_vx_shell_dir}/canvas_paint.cpp
  ${_vx_shell_dir}/components.cpp
  ${_vx_shell_dir}/error_trace.cpp
  ${_vx_shell_dir}/fonts.cpp
  ${_vx_shell_dir}/header_banner.cpp
  ${_vx_shell_dir}/sdl_runtime.cpp
  ${_vx_shell_dir}/smoke_test.cpp
  ${_vx_shell_dir}/splash.cpp
  ${_vx_shell_dir}/theme_apply.cpp
  ${_vx_shell_dir}/tray_icon.cpp
  ${_vx_shell_dir}/window_geometry.cpp
  # Headers with Q_OBJECT, for the meta-object compiler.
  ${_vx_shell_dir}/ArcadeGUI_V2.hpp
  ${_vx_shell_dir}/CompactDial.hpp
  ${_vx_shell_dir}/ModernButton.hpp
  ${_vx_shell_dir}/MultiColorButton.hpp
  ${_vx_shell_dir}/header_banner.hpp
  ${_vx_shell_dir}/tray_icon.hpp)
target_include_directories(vx_app_main PUBLIC ${_vx_shell_dir})
target_compile_definitions(vx_app_main PRIVATE VX_APP_VERSION="${PROJECT_VERSION}")
# Qt's lower-case keywords (slots, signals, emit) would clash with member names
# of the widget-free model.
target_compile_definitions(vx_app_main PUBLIC QT_NO_KEYWORDS)
target_link_libraries(vx_app_main PUBLIC
  vx_app_settings vx_app_theme vx_app_model vx_service_client
  vx_effects vx_fx_library vx_audio_fx
  Qt6::Widgets PkgConfig::VX_SDL)

# The tabs live in their subsystems' folders, which are configured after this
# one; their targets are resolved when the build is generated.
add_library(vx_app_modules STATIC ${_vx_shell_dir}/app_modules.cpp)
target_link_libraries(vx_app_modules PUBLIC
  vx_app_main vx_gamemanager_tab vx_fxeditor_tab vx_emulator_tab vx_config_tab)

add_executable(VexilonV2 ${_vx_shell_dir}/main.cpp)
target_link_libraries(VexilonV2 PRIVATE vx_app_modules)
add_dependencies(VexilonV2 vx_assets)

vx_add_test(vx_app_gui_tests
  SOURCES ${_vx_shell_dir}/tests/qt_test_env.cpp
          ${_vx_shell_dir}/tests/widgets_test.cpp
          ${_vx_shell_dir}/tests/main_window_test.cpp
          ${_vx_shell_dir}/tests/program_test.cpp
  LIBS vx_app_modules Qt6::Test
  GUI
  LABELS shell)
if(TARGET vx_app_gui_tests)
  add_dependencies(vx_app_gui_tests VexilonV2)
endif()
