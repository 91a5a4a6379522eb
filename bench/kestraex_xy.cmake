# The browser's XY pane: a 16-column trace step and a half-pane fill, against one clear of the trace map.
fm_bench(kestraex_xy_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExXyBench.cpp LIBS kestraexlib)
