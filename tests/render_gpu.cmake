# The renderer and its effects drawn on a headless device (EGL surfaceless, no
# X server): label "headless".
add_executable(test_render_gpu
  ${CMAKE_CURRENT_SOURCE_DIR}/render_gpu/test_renderer.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_gpu/test_material_effect.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_gpu/test_bloom.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_gpu/test_renderer_view.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/render_gpu/test_golden_materials.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)
target_include_directories(test_render_gpu PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/render_gpu
                           ${CMAKE_CURRENT_SOURCE_DIR}/support ${CMAKE_CURRENT_SOURCE_DIR}/frame)
target_compile_definitions(test_render_gpu PRIVATE
  POLYMEND_SHARED_TESTDATA="${POLYMEND_SHARED_TESTDATA}"
  POLYMEND_FIXTURES="${POLYMEND_FIXTURES}"
  POLYMEND_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden"
  POLYMEND_SAMPLES="${CMAKE_SOURCE_DIR}/samples")
target_link_libraries(test_render_gpu PRIVATE polymend_view GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_render_gpu DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "headless")
