# The system-operations interface and its local implementations, added to instcore.
target_sources(instcore PRIVATE
  HalAccess.cpp
  HalAccessLocal.cpp
  HalLocalFiles.cpp
  HalLocalProcesses.cpp
  HalLocalShortcuts.cpp
  HalAccessTargets.cpp
  DeviceCab.cpp
  DeviceShortcut.cpp
  ProcScan.cpp
  WindowsCommandLine.cpp
  IniFile.cpp)
find_package(ZLIB REQUIRED)
target_link_libraries(instcore PUBLIC qvsutils hal_process PRIVATE hal_files hal_paths hal_registry hal_text ZLIB::ZLIB)

if(HAL_BUILD_TESTS)
  # The second process of the tests: holds files, sleeps, ends with a chosen exit code.
  add_executable(instcore_halaccess_child tests/HalAccessChild.cpp)
  target_link_libraries(instcore_halaccess_child PRIVATE hal_process hal_files)
  hal_test(instcore_halaccess_tests
    SOURCES tests/HalAccessFilesTest.cpp tests/HalAccessRegistryTest.cpp tests/HalAccessSystemTest.cpp
            tests/HalAccessProcessTest.cpp tests/WindowsCommandLineTest.cpp tests/HalSandbox.cpp
            tests/HalHostileTest.cpp
    DEPS instcore hal_files hal_paths hal_registry hal_text)
  add_dependencies(instcore_halaccess_tests instcore_halaccess_child)
  target_compile_definitions(instcore_halaccess_tests PRIVATE
    HALACCESS_TEST_CHILD="$<TARGET_FILE:instcore_halaccess_child>")
endif()
