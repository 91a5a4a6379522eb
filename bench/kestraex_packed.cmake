# Packed files and statistics: packed reads forward and backward against plain reads of the same bytes, a seek
# into the middle of a 1 GB packed file, and the statistics of 10 M samples against one pass over their bytes.
fm_bench(kestraex_packed_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExPackedBench.cpp LIBS kestraextesting)
