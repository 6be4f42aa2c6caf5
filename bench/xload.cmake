# bench-xload: opening models and scenes against Assimp and Irrlicht, each peer only when
# installed; it runs morlith-info for the whole-process figures.
morlith_bench(xload morlith_model morlith_d3dx9 morlith_d3d9 morlith_iwf)
add_dependencies(bench-xload morlith-info)
target_compile_definitions(bench-xload PRIVATE MORLITH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

pkg_check_modules(XLOAD_ASSIMP QUIET IMPORTED_TARGET assimp)
if(XLOAD_ASSIMP_FOUND)
  target_link_libraries(bench-xload PRIVATE PkgConfig::XLOAD_ASSIMP)
  target_compile_definitions(bench-xload PRIVATE MORLITH_HAVE_ASSIMP)
endif()

find_path(XLOAD_IRRLICHT_INCLUDE irrlicht.h PATH_SUFFIXES irrlicht)
find_library(XLOAD_IRRLICHT_LIBRARY Irrlicht)
if(XLOAD_IRRLICHT_INCLUDE AND XLOAD_IRRLICHT_LIBRARY)
  target_sources(bench-xload PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/xload.irrlicht.cpp)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/xload.irrlicht.cpp PROPERTIES
                              COMPILE_OPTIONS "-std=c++17;-w")
  target_include_directories(bench-xload SYSTEM PRIVATE ${XLOAD_IRRLICHT_INCLUDE})
  target_link_libraries(bench-xload PRIVATE ${XLOAD_IRRLICHT_LIBRARY})
  target_compile_definitions(bench-xload PRIVATE MORLITH_HAVE_IRRLICHT)
endif()
