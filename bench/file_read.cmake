# FMReadFile stepping through trend files ten lines a run, and reading a whole file at once.
fm_bench(file_read_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileReadBench.cpp LIBS fmsystem_blocks platform)
