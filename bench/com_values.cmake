# VARIANT deep copy of the main road's block value against a plain memory copy of the same samples.
fm_bench(com_values_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ComValuesBench.cpp LIBS platform)
