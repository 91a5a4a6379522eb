# The four grid fills of one spectrum run, against the 0.2 ms they may take.
fm_bench(grid_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GridBench.cpp LIBS flgrid_block outside_controls platform)
