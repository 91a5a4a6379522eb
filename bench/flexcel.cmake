# The spreadsheet read block over the spreadsheet stand-in: a large range read, row-by-row reads, save and open.
fm_bench(flexcel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/FlExcelBench.cpp LIBS flexcel_blocks FmSheetApp platform)
