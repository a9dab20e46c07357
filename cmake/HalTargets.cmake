# Helpers that keep every folder's CMakeLists.txt short and alike.

# hal_library(<name> [SHARED] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A library whose public headers sit at the top of its folder.
function(hal_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# hal_test(<name> SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s])
# A GoogleTest executable; each test case becomes one CTest test. Label "gui" tests run under
# Xvfb and label "dbus" tests on a private session bus (see scripts/test.sh).
function(hal_test name)
  if(NOT HAL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} hal_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             HAL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # Every test runs in a sandbox: the system root and the user's XDG folders lie in the build
  # tree, so no test touches the real machine or the real home folder.
  set(sandbox ${CMAKE_BINARY_DIR}/test-sandbox)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "HALCYRA_SYSTEM_ROOT=${sandbox}/system;XDG_CONFIG_HOME=${sandbox}/config;XDG_DATA_HOME=${sandbox}/data;XDG_STATE_HOME=${sandbox}/state;XDG_CACHE_HOME=${sandbox}/cache")
endfunction()

# hal_bench(<name> SOURCES ... [DEPS ...])
function(hal_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# hal_fuzz(<name> SOURCES ... [DEPS ...]) - a libFuzzer target, built only with clang.
function(hal_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()
