# The browser's readouts: one cursor move's readouts with 32 waveforms shown, against a plain fill.
fm_bench(kestraex_readouts_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExReadoutsBench.cpp LIBS kestraextesting)
