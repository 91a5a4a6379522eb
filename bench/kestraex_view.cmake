# The browser's view: full repaints of 32 waveforms and one scroll step of 16 channels, against a plain fill.
fm_bench(kestraex_view_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExViewBench.cpp LIBS kestraextesting)
