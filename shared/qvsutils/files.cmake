# File access, folders, data directories, mapped files and ini files of the utility library.
target_sources(qvsutils PRIVATE
  qvs_dirs.cpp
  qvs_fs.cpp
  qvs_fs_file.cpp
  qvs_fs_find.cpp
  qvs_fs_path.cpp
  qvs_ini.cpp
  qvs_mapped.cpp
  qvs_module.cpp
  qvs_tablet.cpp)
target_link_libraries(qvsutils PUBLIC hal_files hal_paths hal_registry PRIVATE ${CMAKE_DL_LIBS})

if(HAL_BUILD_TESTS)
  # A library that the loading tests load.
  add_library(qvs_fs_test_module MODULE tests/qvs_fs_test_module.cpp)
endif()
hal_test(qvsutils_fs_tests
  SOURCES
    tests/qvs_fs_path_test.cpp
    tests/qvs_fs_file_test.cpp
    tests/qvs_fs_test.cpp
    tests/qvs_dirs_test.cpp
    tests/qvs_mapped_test.cpp
    tests/qvs_ini_test.cpp
    tests/qvs_tablet_test.cpp
  DEPS qvsutils)
if(TARGET qvsutils_fs_tests)
  add_dependencies(qvsutils_fs_tests qvs_fs_test_module)
  target_compile_definitions(qvsutils_fs_tests PRIVATE HAL_FS_TEST_MODULE="$<TARGET_FILE:qvs_fs_test_module>")
endif()
if(TARGET qvsutils_fs_tests)
  # A whole program run whose first call builds the folder table or the log.
  add_executable(qvsutils_dirs_probe tests/dirs_probe_main.cpp)
  target_link_libraries(qvsutils_dirs_probe PRIVATE qvsutils)
  add_dependencies(qvsutils_fs_tests qvsutils_dirs_probe)
  target_compile_definitions(qvsutils_fs_tests PRIVATE QVS_DIRS_PROBE="$<TARGET_FILE:qvsutils_dirs_probe>"
                             QVS_LIBRARY="$<TARGET_FILE:qvsutils>")
endif()
