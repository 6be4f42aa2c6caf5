# bench-frame_rate: the viewer's frame loop at 800 x 600 against Irrlicht 1.8 drawing the same
# model; the peer only when installed.
morlith_bench(frame_rate morlith_app)
target_compile_definitions(bench-frame_rate PRIVATE MORLITH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

find_path(FRAME_RATE_IRRLICHT_INCLUDE irrlicht.h PATH_SUFFIXES irrlicht)
find_library(FRAME_RATE_IRRLICHT_LIBRARY Irrlicht)
if(FRAME_RATE_IRRLICHT_INCLUDE AND FRAME_RATE_IRRLICHT_LIBRARY)
  target_sources(bench-frame_rate PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/frame_rate.irrlicht.cpp)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/frame_rate.irrlicht.cpp PROPERTIES
                              COMPILE_OPTIONS "-std=c++17;-w")
  target_include_directories(bench-frame_rate SYSTEM PRIVATE ${FRAME_RATE_IRRLICHT_INCLUDE})
  target_link_libraries(bench-frame_rate PRIVATE ${FRAME_RATE_IRRLICHT_LIBRARY})
  target_compile_definitions(bench-frame_rate PRIVATE MORLITH_HAVE_IRRLICHT)
endif()
