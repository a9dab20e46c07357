# Crash handling, dump folders, guarded calls and thread services of the utility library.
find_package(Boost REQUIRED COMPONENTS thread chrono)
find_package(PkgConfig REQUIRED)
pkg_check_modules(QVS_UNWIND REQUIRED IMPORTED_TARGET libunwind)
target_sources(qvsutils PRIVATE
  qvs_crash.cpp
  qvs_crash_dump.cpp
  qvs_ini_values.cpp
  qvs_module_registry.cpp
  qvs_sysinfo.cpp
  qvs_crash_io.cpp
  qvs_thread.cpp)
target_link_libraries(qvsutils PUBLIC Boost::thread Boost::chrono PRIVATE hal_process hal_paths PkgConfig::QVS_UNWIND)

if(HAL_BUILD_TESTS)
  # The program the crash tests start and watch crash.
  add_executable(qvs_crash_child tests/qvs_crash_child.cpp)
  target_link_libraries(qvs_crash_child PRIVATE qvsutils hal_text)
endif()
hal_test(qvsutils_crash_tests
  SOURCES tests/qvs_crash_test.cpp tests/qvs_module_registry_test.cpp
  DEPS qvsutils hal_process hal_text)
if(TARGET qvsutils_crash_tests)
  add_dependencies(qvsutils_crash_tests qvs_crash_child qvs_fs_test_module)
  target_compile_definitions(qvsutils_crash_tests PRIVATE QVS_CRASH_CHILD="$<TARGET_FILE:qvs_crash_child>"
                                                         QVS_REGISTRY_TEST_MODULE="$<TARGET_FILE:qvs_fs_test_module>")
  target_link_libraries(qvsutils_crash_tests PRIVATE ${CMAKE_DL_LIBS})
endif()
