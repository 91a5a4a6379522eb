# The simulated boards' fill rate on the virtual clock (ramp and phantom), against a plain copy of the samples.
fm_bench(devlib_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/DevlibBench.cpp LIBS platform)
