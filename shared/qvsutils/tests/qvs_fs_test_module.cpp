// A library for the loading tests: one exported function.
extern "C" __attribute__((visibility("default"))) int qvs_fs_test_answer() { return 42; }
