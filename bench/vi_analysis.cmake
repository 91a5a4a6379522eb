# fmVI's exported fmRealFFT at 1024 and 65536 points against the same routine linked directly.
fm_bench(vi_analysis_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViAnalysisBench.cpp LIBS fmanalysis ${CMAKE_DL_LIBS})
add_dependencies(vi_analysis_bench fmVI)
