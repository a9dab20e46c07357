// Leak-check settings of the test programs that use fontconfig.

// fontconfig keeps a few bytes of its parsed configuration for the life of the process; that is
// the library's own and not a leak of this code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
