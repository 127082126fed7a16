# Tests of the window, dialogs and application frame. They open real windows
# (SDL, GTK) and a real OpenGL device, so they carry the label "display" and run
# under Xvfb; without a display they skip, or fail when CI is set.
function(polymend_display_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${CMAKE_CURRENT_SOURCE_DIR}/support/test_support.cpp)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support ${CMAKE_CURRENT_SOURCE_DIR}/frame)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    POLYMEND_SHARED_TESTDATA="${POLYMEND_SHARED_TESTDATA}"
    POLYMEND_FIXTURES="${POLYMEND_FIXTURES}"
    POLYMEND_CLI="$<TARGET_FILE:polymend-cli>"
    POLYMEND_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/golden"
    POLYMEND_SAMPLES="${CMAKE_SOURCE_DIR}/samples"
    POLYMEND_APP="$<TARGET_FILE:polymend>")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "display"
    ENVIRONMENT "SDL_NO_SIGNAL_HANDLERS=1;GSETTINGS_BACKEND=memory;NO_AT_BRIDGE=1")
endfunction()

if(TARGET polymend_app)
  polymend_display_test(test_frame frame polymend_app)
  polymend_display_test(test_winutil_dialogs winutil_dialogs polymend_app)
  polymend_display_test(test_platform_window platform/window polymend_app)
  # The icon test reads the window manager's property back through Xlib.
  find_package(X11)
  if(X11_FOUND AND TARGET test_platform_window)
    target_link_libraries(test_platform_window PRIVATE X11::X11)
  endif()
  polymend_display_test(test_platform_ui platform/ui polymend_app)
endif()
if(TARGET polymend_app)
  # The widget family and the menu bar (tests/gui).
  polymend_display_test(test_gui gui polymend_app)
endif()
