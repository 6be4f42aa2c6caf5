# bench-startup: morlith-info's whole process against startup-floor, one GL context and a frame.
pkg_check_modules(STARTUP_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(STARTUP_EPOXY REQUIRED IMPORTED_TARGET epoxy)
add_executable(startup-floor ${CMAKE_CURRENT_SOURCE_DIR}/startup_floor.cpp)
target_link_libraries(startup-floor PRIVATE PkgConfig::STARTUP_SDL2 PkgConfig::STARTUP_EPOXY)
morlith_bench(startup)
target_compile_definitions(bench-startup PRIVATE MORLITH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench-startup morlith-info startup-floor)
