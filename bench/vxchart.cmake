# One Chart call of the scrolling chart control at two sizes, against a copy of the chart area.
fm_bench(vxchart_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/VxChartBench.cpp LIBS vxchart_ctrl platform)
