# The recorder file reader's scaled reads and mark search, against plain reads of the same files.
fm_bench(verixfile_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/VerixFileBench.cpp LIBS verixfile_blocks kestrafixture platform)
