# Ini files: parse and write a file of 10,000 keys.
hal_bench(bench_qvs_ini SOURCES ini_bench.cpp DEPS qvsutils hal_paths hal_text)
