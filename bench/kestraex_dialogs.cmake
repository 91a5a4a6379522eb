# The browser's event-mark list, Go to Range's search and the continuous printout, against plain passes.
fm_bench(kestraex_dialogs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/KestraExDialogsBench.cpp LIBS kestraextesting)
