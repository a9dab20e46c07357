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
# Xvfb and label "dbus" tests on a private session bus (see scripts/run-tests.sh). The default
# label is "unit".
function(hal_test name)
  if(NOT HAL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  # The program's home, XDG folders and system root lie in a private temporary folder of its own.
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testsupport/private_user_folders.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} hal_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE HAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                             HAL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# hal_bench(<name> [PROGRAM] SOURCES ... [DEPS ...])
# A Google Benchmark executable; with PROGRAM a plain program with its own main (a comparison
# with an outside tool, or the driver program such a comparison starts).
function(hal_bench name)
  cmake_parse_arguments(ARG "PROGRAM" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  if(NOT ARG_PROGRAM)
    find_package(benchmark REQUIRED)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
endfunction()

# hal_fuzz(<name> SOURCES ... [DEPS ...]) - a libFuzzer target, built only with clang.
function(hal_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  # As for the tests: whatever the target writes stays in a private temporary folder of its own.
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/testsupport/private_user_folders.cpp)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# hal_check_folders(<folders> <top-level folders...>)
# Stops the configuration when a listed folder has no CMakeLists.txt, or when a folder two levels
# below one of the top-level folders has one but is missing from the list (unless that top-level
# folder is listed itself): a folder is built
# because it is listed, and a new folder cannot be left out of the build unnoticed.
function(hal_check_folders folders)
  foreach(folder IN LISTS folders)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
      message(FATAL_ERROR "HAL_FOLDERS names ${folder}, which has no CMakeLists.txt")
    endif()
  endforeach()
  foreach(top IN LISTS ARGN)
    if(top IN_LIST folders)
      continue()  # the folder's own CMakeLists.txt adds what lies below it
    endif()
    file(GLOB found RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${top}/*/CMakeLists.txt)
    foreach(file IN LISTS found)
      get_filename_component(folder ${file} DIRECTORY)
      if(NOT folder IN_LIST folders)
        message(FATAL_ERROR "${folder} holds a CMakeLists.txt but is not in HAL_FOLDERS")
      endif()
    endforeach()
  endforeach()
endfunction()

# hal_add_subfolders(<folder>)
# Adds every sub-folder of <folder> (bench/, fuzz/), in name order. Each holds the targets of one
# area and must have its own CMakeLists.txt.
function(hal_add_subfolders folder)
  file(GLOB entries LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(NOT IS_DIRECTORY ${entry})
      continue()
    endif()
    if(NOT EXISTS ${entry}/CMakeLists.txt)
      message(FATAL_ERROR "${entry} has no CMakeLists.txt")
    endif()
    add_subdirectory(${entry})
  endforeach()
endfunction()
