# The view drawn on a headless device (EGL surfaceless, no X server): scene
# drawing, the status line's texts, golden images of whole frames (the same
# baselines the application's window tests use) and `polymend-cli render`.
# Label "headless".
add_executable(test_view
  ${CMAKE_CURRENT_SOURCE_DIR}/view/test_scene.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/view/test_status_text.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/view/test_golden.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)
target_include_directories(test_view PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support ${CMAKE_CURRENT_SOURCE_DIR}/frame)
target_link_libraries(test_view PRIVATE polymend_view GTest::gtest GTest::gtest_main)
target_compile_definitions(test_view PRIVATE
  POLYMEND_SHARED_TESTDATA="${POLYMEND_SHARED_TESTDATA}"
  POLYMEND_FIXTURES="${POLYMEND_FIXTURES}"
  POLYMEND_CLI="$<TARGET_FILE:polymend-cli>"
  POLYMEND_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden"
  POLYMEND_SAMPLES="${CMAKE_SOURCE_DIR}/samples"
  POLYMEND_VIEW_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/view")
# The CLI golden test runs the command-line tool and its render module.
add_dependencies(test_view polymend-cli polymend_render)
gtest_discover_tests(test_view DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "headless")
