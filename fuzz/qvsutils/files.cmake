# The ini parser, and that whatever it accepts is written back readable.
hal_fuzz(fuzz_qvs_ini SOURCES ini_fuzz.cpp DEPS qvsutils hal_paths hal_text)
