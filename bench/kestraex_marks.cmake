# The browser's time conversions over 10,000 time-stamped marks, against one read of their trailer.
fm_bench(kestraex_marks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExMarksBench.cpp LIBS kestraexlib kestrafixture)
