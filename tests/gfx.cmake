# Tests of the graphics device and the view font: real OpenGL (Mesa llvmpipe)
# in a real X display (Xvfb in CI, see scripts/test.sh). Labelled "display".
if(TARGET polymend_gfx)
  file(GLOB gfx_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/platform/gfx/*.cpp)
  if(gfx_srcs)
    add_executable(test_gfx ${gfx_srcs} ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)
    target_include_directories(test_gfx PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(test_gfx PRIVATE polymend_gfx GTest::gtest GTest::gtest_main)
    target_compile_definitions(test_gfx PRIVATE
      POLYMEND_SHARED_TESTDATA="${POLYMEND_SHARED_TESTDATA}"
      POLYMEND_FIXTURES="${POLYMEND_FIXTURES}"
      POLYMEND_CLI="$<TARGET_FILE:polymend-cli>")
    gtest_discover_tests(test_gfx DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "display"
      ENVIRONMENT "SDL_NO_SIGNAL_HANDLERS=1;GSETTINGS_BACKEND=memory;NO_AT_BRIDGE=1")
  endif()
endif()
