# The Windows build: common/, Cuevane, Lumora headless and the toolkit-free
# rooms of the desktop application that hold Windows branches. Debian packages
# neither Qt nor libserialport for mingw-w64, so the toolkit programs stay out
# and the port listings use the registry (see vx/serial_comm.hpp).
set(VX_BUILD_GUI OFF)
set(VX_BUILD_TRAY OFF)
set(VX_BUILD_BENCH OFF)

# nlohmann-json and Asio are header-only: their Debian headers serve the cross
# compiler too. Only those two folders are put on its path, never /usr/include.
set(_vx_host_headers "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${_vx_host_headers}")
foreach(_h nlohmann asio asio.hpp)
  if(NOT EXISTS "/usr/include/${_h}")
    message(FATAL_ERROR "/usr/include/${_h} is missing: run scripts/install-deps")
  endif()
  file(CREATE_LINK "/usr/include/${_h}" "${_vx_host_headers}/${_h}" SYMBOLIC)
endforeach()
add_library(vx_host_headers INTERFACE)
target_include_directories(vx_host_headers SYSTEM INTERFACE "${_vx_host_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS vx_host_headers)

# pugixml (controls.xml) and libsndfile (WAV files), which Debian packages for
# Linux only: scripts/install-deps --windows builds them from Debian's source
# packages into this toolchain's library root.
find_package(pugixml CONFIG)
find_package(SndFile CONFIG)
if(NOT pugixml_FOUND OR NOT SndFile_FOUND)
  message(FATAL_ERROR "pugixml or libsndfile for mingw-w64 is missing: run scripts/install-deps --windows")
endif()
add_library(PkgConfig::SNDFILE INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SNDFILE INTERFACE SndFile::sndfile)

# Rooms built only because a Windows room links them: no Windows code of
# their own, so their tests stay out of the run under wine.
set(VX_WINDOWS_UNTESTED vx_effects_engine_tests vx_fxeditor_core_tests)

# Sockets for Asio; the registry and processes for the Windows branches.
link_libraries(ws2_32 mswsock shell32)
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# GoogleTest from Debian's source package, built by this cross compiler.
if(VX_BUILD_TESTS)
  set(_vx_gtest_src /usr/src/googletest)
  if(NOT EXISTS "${_vx_gtest_src}/CMakeLists.txt")
    message(FATAL_ERROR "${_vx_gtest_src} is missing: run scripts/install-deps (package googletest)")
  endif()
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory("${_vx_gtest_src}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()

# Test programs run under wine in a private prefix in the build folder
# (scripts/wine-run makes it and keeps one wine server for the whole run).
set(VX_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/scripts/wine-run;${VX_WINEPREFIX}")

# Test files that need POSIX (pseudo-terminals, fork, signals, raw BSD
# sockets) stay out of this build; each Windows test file is added to the test
# program of its component.
set(VX_WINDOWS_POSIX_ONLY_TESTS
  # service/serial/tests: a pseudo-terminal stands in for the board
  pty_board.cpp driver_pty_test.cpp lumora_board_loss_test.cpp lumora_rainbow_test.cpp
  lumora_stalled_board_test.cpp rainbow_entry_test.cpp backoff_test.cpp platform_rules_test.cpp
  # service/tests: signals to the service, descriptor limits
  lumora_hostile_test.cpp
  # common/tests: file modes, owners and mounts (file_states.cpp), fork
  operator_files_test.cpp shared_writers_test.cpp
  # app/client/tests: pseudo-terminal ports, signals
  launcher_test.cpp
  # app/model/tests: fork, file modes, symbolic links; a lookup by POSIX program rules
  shared_game_db_test.cpp ffmpeg_lookup_test.cpp
  # app/effects/audio/tests: shell-script stand-ins for ffmpeg, fork, signals
  sound_import_test.cpp
)
set(VX_WINDOWS_TESTS_vx_common_tests ${CMAKE_SOURCE_DIR}/common/tests/windows/platform_win_test.cpp)
set(VX_WINDOWS_TESTS_lumora_tests ${CMAKE_SOURCE_DIR}/service/tests/windows/lumora_win_test.cpp)
set(VX_WINDOWS_TESTS_lumora_serial_tests ${CMAKE_SOURCE_DIR}/service/serial/tests/windows/serial_ports_win_test.cpp)
set(VX_WINDOWS_TESTS_vx_service_client_tests ${CMAKE_SOURCE_DIR}/app/client/tests/windows/client_win_test.cpp)
set(VX_WINDOWS_TESTS_vx_app_model_tests ${CMAKE_SOURCE_DIR}/app/model/tests/windows/model_win_test.cpp)
set(VX_WINDOWS_TESTS_vx_sound_import_tests ${CMAKE_SOURCE_DIR}/app/effects/audio/tests/windows/audio_win_test.cpp)
set(VX_WINDOWS_TESTS_vx_plugin_installer_tests
  ${CMAKE_SOURCE_DIR}/app/config/installer/tests/windows/installer_win_test.cpp)

function(vx_windows_test_sources name out_var)
  set(_kept)
  foreach(_src ${${out_var}})
    get_filename_component(_file "${_src}" NAME)
    if(NOT _file IN_LIST VX_WINDOWS_POSIX_ONLY_TESTS)
      list(APPEND _kept "${_src}")
    endif()
  endforeach()
  list(APPEND _kept ${VX_WINDOWS_TESTS_${name}})
  set(${out_var} ${_kept} PARENT_SCOPE)
endfunction()
