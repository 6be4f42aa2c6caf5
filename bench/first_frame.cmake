# bench-first_frame: from exec to the model's pixels in the window under Xvfb, the viewer
# against irrlicht-viewer, our own small Irrlicht OpenGL viewer (only when Irrlicht is installed).
pkg_check_modules(FIRST_FRAME_X11 REQUIRED IMPORTED_TARGET x11)
morlith_bench(first_frame PkgConfig::FIRST_FRAME_X11)
target_compile_definitions(bench-first_frame PRIVATE MORLITH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench-first_frame morlith)

find_path(FIRST_FRAME_IRRLICHT_INCLUDE irrlicht.h PATH_SUFFIXES irrlicht)
find_library(FIRST_FRAME_IRRLICHT_LIBRARY Irrlicht)
if(FIRST_FRAME_IRRLICHT_INCLUDE AND FIRST_FRAME_IRRLICHT_LIBRARY)
  add_executable(irrlicht-viewer ${CMAKE_CURRENT_SOURCE_DIR}/irrlicht_viewer.cpp
                                 ${CMAKE_CURRENT_SOURCE_DIR}/frame_rate.irrlicht.cpp)
  target_include_directories(irrlicht-viewer PRIVATE ${CMAKE_SOURCE_DIR})
  target_include_directories(irrlicht-viewer SYSTEM PRIVATE ${FIRST_FRAME_IRRLICHT_INCLUDE})
  target_link_libraries(irrlicht-viewer PRIVATE ${FIRST_FRAME_IRRLICHT_LIBRARY} morlith_camera)
  add_dependencies(bench-first_frame irrlicht-viewer)
endif()
