# morlith_library(NAME DEPS...): a static library of every .cpp in the calling folder (recursively),
# with the repository root as include root.
function(morlith_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()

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
  if(SUITE_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${SUITE_LABELS}")
  endif()
  if("parser" IN_LIST SUITE_LABELS)
    add_dependencies(morlith-parser-suites ${name})
  endif()
endfunction()
