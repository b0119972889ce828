# Audio analysis (WAV reading, FFT, light sequences) and the FX library store.
# Both are widget-free so that the sound import's workers and the tests use them
# without a display.
if(NOT TARGET PkgConfig::SNDFILE)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
endif()

set(_vx_fx_dir "${CMAKE_CURRENT_LIST_DIR}/..")

add_library(vx_audio_fx STATIC
  ${_vx_fx_dir}/AudioFXEngine.cpp
  ${_vx_fx_dir}/AudioFft.cpp
  ${_vx_fx_dir}/AudioFrames.cpp
  ${_vx_fx_dir}/AudioStream.cpp
  ${_vx_fx_dir}/AudioWav.cpp)
target_include_directories(vx_audio_fx PUBLIC ${_vx_fx_dir})
target_link_libraries(vx_audio_fx PUBLIC vx_common PRIVATE PkgConfig::SNDFILE)

add_library(vx_fx_library STATIC ${_vx_fx_dir}/FXLibrary.cpp)
target_include_directories(vx_fx_library PUBLIC ${_vx_fx_dir})
target_link_libraries(vx_fx_library PUBLIC vx_common)

vx_add_test(vx_audio_tests
  SOURCES ${_vx_fx_dir}/tests/audio_wav_test.cpp
          ${_vx_fx_dir}/tests/audio_engine_test.cpp
          ${_vx_fx_dir}/tests/audio_wav_writer.cpp
          ${_vx_fx_dir}/tests/fx_library_test.cpp
  LIBS vx_audio_fx vx_fx_library
  LABELS audio)
if(TARGET vx_audio_tests)
  target_compile_definitions(vx_audio_tests PRIVATE VX_AUDIO_FIXTURES="${_vx_fx_dir}/tests/fixtures")
endif()
