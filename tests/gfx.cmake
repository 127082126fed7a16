# Tests of the graphics device and the view font on real OpenGL (Mesa llvmpipe).
# test_gfx_headless draws on a headless device (EGL surfaceless): no X server,
# label "headless". test_gfx covers what needs a window (creation fallbacks,
# present into the window, lost device on a window context): label "display",
# run under Xvfb.
set(gfx_test_dir ${CMAKE_CURRENT_SOURCE_DIR}/platform/gfx)
set(gfx_test_env "SDL_NO_SIGNAL_HANDLERS=1;GSETTINGS_BACKEND=memory;NO_AT_BRIDGE=1")

add_executable(test_gfx_headless
  ${gfx_test_dir}/device_digest_test.cpp
  ${gfx_test_dir}/device_draw_test.cpp
  ${gfx_test_dir}/device_raster_test.cpp
  ${gfx_test_dir}/device_shading_test.cpp
  ${gfx_test_dir}/device_state_cache_test.cpp
  ${gfx_test_dir}/font_test.cpp
  ${gfx_test_dir}/mesh_draw_order_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)
target_compile_definitions(test_gfx_headless PRIVATE POLYMEND_GFX_HEADLESS=1)

add_executable(test_gfx
  ${gfx_test_dir}/device_lifecycle_test.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)

foreach(t test_gfx test_gfx_headless)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
  target_link_libraries(${t} PRIVATE polymend_gfx GTest::gtest GTest::gtest_main)
  target_compile_definitions(${t} PRIVATE
    POLYMEND_SHARED_TESTDATA="${POLYMEND_SHARED_TESTDATA}"
    POLYMEND_FIXTURES="${POLYMEND_FIXTURES}"
    POLYMEND_CLI="$<TARGET_FILE:polymend-cli>")
endforeach()
gtest_discover_tests(test_gfx_headless DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "headless"
  ENVIRONMENT "${gfx_test_env}")
gtest_discover_tests(test_gfx DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "display"
  ENVIRONMENT "${gfx_test_env}")
