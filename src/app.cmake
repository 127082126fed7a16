# The application: frame, dialogs and (later) viewer, GUI and renderer code, as a
# library the tests and benchmarks link, and the polymend executable.
file(GLOB POLYMEND_APP_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/frame/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/winutil/*.cpp)
list(FILTER POLYMEND_APP_SOURCES EXCLUDE REGEX "/src/winutil/path[^/]*\\.cpp$")
list(FILTER POLYMEND_APP_SOURCES EXCLUDE REGEX "/src/frame/main\\.cpp$")
add_library(polymend_app STATIC ${POLYMEND_APP_SOURCES})
target_include_directories(polymend_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(polymend_app PUBLIC polymend_view polymend_core polymend_platform)

add_executable(polymend ${CMAKE_CURRENT_SOURCE_DIR}/src/frame/main.cpp)
target_link_libraries(polymend PRIVATE polymend_app)
set_target_properties(polymend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# Frame benchmarks drive the application object in-process; bench/ is added
# after this file, so link them once the whole tree is configured.
function(polymend_link_frame_benches)
  file(GLOB frame_benches ${CMAKE_CURRENT_SOURCE_DIR}/bench/bench_frame*.cpp)
  foreach(src ${frame_benches})
    get_filename_component(name ${src} NAME_WE)
    if(TARGET ${name})
      target_link_libraries(${name} PRIVATE polymend_app)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL polymend_link_frame_benches)
