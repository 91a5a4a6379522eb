# The strip-chart puts of one chunk into hidden charts, against a plain copy of the same samples.
fm_bench(stripchart_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/StripChartBench.cpp LIBS fmvi_classes platform)
