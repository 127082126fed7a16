# The application: frame and dialogs (and later GUI and renderer code), as a
# library the tests and benchmarks link, and the polymend executable.
# frame/ and winutil/ are still growing (other work adds files there), so their
# sources are still gathered by folder; path*.cpp belongs to polymend_core and
# main.cpp to the executable.
file(GLOB POLYMEND_APP_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/frame/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/winutil/*.cpp)
list(FILTER POLYMEND_APP_SOURCES EXCLUDE REGEX "/src/winutil/path[^/]*\\.cpp$")
list(FILTER POLYMEND_APP_SOURCES EXCLUDE REGEX "/src/frame/main\\.cpp$")
add_library(polymend_app STATIC ${POLYMEND_APP_SOURCES})
target_include_directories(polymend_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(polymend_app PUBLIC polymend_view polymend_core polymend_platform polymend_gfx)

add_executable(polymend src/frame/main.cpp)
target_link_libraries(polymend PRIVATE polymend_app)
set_target_properties(polymend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# `polymend-cli render` draws with the view's scene drawing on a headless
# device, in a module the tool loads only for that command (the other commands
# start without the graphics libraries). The module links the static libraries
# below, so they are built position-independent. Without POLYMEND_GUI there is
# no module and the command says so.
set_target_properties(polymend_meshlib polymend_image polymend_core polymend_gfx polymend_view
                      PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(polymend_render MODULE src/viewer/render_module.cpp)
target_link_libraries(polymend_render PRIVATE polymend_view)
set_target_properties(polymend_render PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/polymend-cli)
target_link_libraries(polymend-cli PRIVATE ${CMAKE_DL_LIBS})

# The in-view menus, their commands, the undo history and the dialogs' waiting
# loops.
file(GLOB POLYMEND_GUI_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/gui/*.cpp)
target_sources(polymend_app PRIVATE ${POLYMEND_GUI_SOURCES} src/frame/app_menus.cpp src/frame/edit_history.cpp
               src/winutil/run_dialogs.cpp)
target_compile_definitions(polymend_app PRIVATE POLYMEND_VERSION="${PROJECT_VERSION}")
