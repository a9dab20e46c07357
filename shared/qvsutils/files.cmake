# File access, folders, data directories, mapped files and ini files of the utility library.
target_sources(qvsutils PRIVATE
  qvs_dirs.cpp
  qvs_fs.cpp
  qvs_fs_file.cpp
  qvs_fs_find.cpp
  qvs_fs_log.cpp
  qvs_fs_path.cpp
  qvs_ini.cpp
  qvs_mapped.cpp
  qvs_module.cpp)
target_link_libraries(qvsutils PUBLIC hal_files hal_paths PRIVATE ${CMAKE_DL_LIBS})

hal_test(qvsutils_fs_tests
  SOURCES
    tests/qvs_fs_path_test.cpp
    tests/qvs_fs_file_test.cpp
  DEPS qvsutils)
