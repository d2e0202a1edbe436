# One static library per module folder: engine/<name> becomes cc_<name>, game/<name> becomes
# cc_game_<name>. Its tests live in tests/engine/<name> or tests/game/<name> and become one
# test executable per module, so a module builds and tests alone.

set(CC_WARNINGS -Wall -Wextra -Werror)

# A test program's sources are compiled a few at a time as one unit: each test file pulls in
# GoogleTest and much of the engine, and compiling those headers again for every file was most
# of the tests' share of a build.
function(cc_test_sources_together target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
endfunction()
if(COLDCELLS_FUZZ)
  # The fuzz tree is built by clang, whose warnings the gcc build does not hold the code to.
  set(CC_WARNINGS -Wall -Wextra)
endif()

function(_cc_module target layer name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR})
  if(sources)
    target_compile_options(${target} PRIVATE ${CC_WARNINGS})
  endif()
  set(deps)
  foreach(d ${M_DEPS})
    list(APPEND deps cc_${d})
  endforeach()
  target_link_libraries(${target} ${scope} ${deps} ${M_LIBS} fmt::fmt glm::glm)

  set(test_dir ${CMAKE_SOURCE_DIR}/tests/${layer}/${name})
  if(COLDCELLS_TESTS AND EXISTS ${test_dir})
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS ${test_dir}/*.cpp)
    if(test_sources)
      set(test_target test_${layer}_${name})
      add_executable(${test_target} ${test_sources})
      target_compile_options(${test_target} PRIVATE ${CC_WARNINGS})
      cc_test_sources_together(${test_target})
      target_link_libraries(${test_target} PRIVATE ${target} ${M_TEST_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${test_target} PRIVATE COLDCELLS_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
      gtest_discover_tests(${test_target} TEST_PREFIX "${layer}.${name}." NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "COLDCELLS_DATA_DIR=${CMAKE_BINARY_DIR}/test-data")
    endif()
  endif()
endfunction()

# cc_engine_module(<name> [DEPS module...] [LIBS target...] [TEST_LIBS target...])
function(cc_engine_module name)
  _cc_module(cc_${name} engine ${name} ${ARGN})
endfunction()

# cc_game_module(<name> [DEPS module...] ...): DEPS names engine modules (core, tween...) or
# game modules as game_<name>.
function(cc_game_module name)
  _cc_module(cc_game_${name} game ${name} ${ARGN})
endfunction()
