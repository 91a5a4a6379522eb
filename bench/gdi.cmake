fm_bench(gdi_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/GdiBench.cpp LIBS platform)
