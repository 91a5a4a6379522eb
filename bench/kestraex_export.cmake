# Save As text of 16 channels x 10^6 scans (kinds '1' and '5'), against writing the same bytes already formatted.
fm_bench(kestraex_export_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExExportBench.cpp LIBS kestraextesting)
