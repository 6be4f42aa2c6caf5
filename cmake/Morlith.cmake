# morlith_library(NAME DEPS...): a static library of every .cpp in the calling folder (recursively),
# with the repository root as include root.
function(morlith_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A folder that has only headers so far is an interface library.
  set(scope PUBLIC)
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} ${scope} ${ARGN})
  endif()
endfunction()

# Under the sanitizers, Mesa's software driver is kept loaded until exit: EGL unloads it at
# shutdown, and LeakSanitizer would then take the memory its globals still hold for leaks.
# tests/lsan.supp names the few library leaks that remain.
set(MORLITH_SANITIZER_TEST_ENVIRONMENT "")
set(MORLITH_LEAK_SUPPRESSIONS "")
if(MORLITH_SANITIZE)
  set(MORLITH_LEAK_SUPPRESSIONS "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  find_file(MORLITH_MESA_SWRAST swrast_dri.so
            PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri
            NO_DEFAULT_PATH)
  set(preload "")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's shared runtime must come first among the preloaded libraries.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(preload "${asan_runtime}")
  endif()
  if(MORLITH_MESA_SWRAST)
    string(STRIP "${preload} ${MORLITH_MESA_SWRAST}" preload)
    set(MORLITH_SANITIZER_TEST_ENVIRONMENT "LD_PRELOAD=${preload}")
  endif()
endif()

# morlith_test_suite(NAME DEPS...): one GoogleTest program of every .cpp in the calling test
# folder, registered with ctest as one test. Labels let make pick suites (e.g. "parser").
function(morlith_test_suite name)
  cmake_parse_arguments(SUITE "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${SUITE_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;MORLITH_SOURCE_DIR=${CMAKE_SOURCE_DIR};MORLITH_BINARY_DIR=${CMAKE_BINARY_DIR}")
  if(MORLITH_LEAK_SUPPRESSIONS)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "${MORLITH_LEAK_SUPPRESSIONS}")
  endif()
  # Not for the suites that start the system's X server, which must not get our runtime.
  if(MORLITH_SANITIZER_TEST_ENVIRONMENT AND NOT "xvfb" IN_LIST SUITE_LABELS)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "${MORLITH_SANITIZER_TEST_ENVIRONMENT}")
  endif()
  if(SUITE_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${SUITE_LABELS}")
  endif()
  if("parser" IN_LIST SUITE_LABELS)
    add_dependencies(morlith-parser-suites ${name})
  endif()
endfunction()
