# The browser opening a 1 GB recording: what it reads and how long it takes, against one 64 KiB read.
fm_bench(kestraex_open_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExOpenBench.cpp LIBS kestraexlib kestrafixture)
