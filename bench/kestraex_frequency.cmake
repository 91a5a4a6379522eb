# The browser's frequency domain end to end: a windowed 16384-point FFT, a first 6666-point DFT with its chirp,
# and a frequency-pane relayout, against a plain double-precision FFT of 16384 points.
fm_bench(kestraex_frequency_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExFrequencyBench.cpp LIBS kestraexlib)
