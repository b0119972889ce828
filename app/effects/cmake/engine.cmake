# The layered effects engine: widget-free, no toolkit.
file(GLOB VX_EFFECTS_ENGINE_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Effects/*.cpp")
add_library(vx_effects STATIC ${VX_EFFECTS_ENGINE_SOURCES})
target_include_directories(vx_effects PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(vx_effects PUBLIC vx_common)
set_target_properties(vx_effects PROPERTIES AUTOMOC OFF)

file(GLOB VX_EFFECTS_ENGINE_TESTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Effects/tests/*_test.cpp")
if(VX_EFFECTS_ENGINE_TESTS)
  vx_add_test(vx_effects_engine_tests
    SOURCES ${VX_EFFECTS_ENGINE_TESTS}
    LIBS vx_effects
    LABELS effects)
endif()
