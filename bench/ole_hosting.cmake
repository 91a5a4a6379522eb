# A control's property put through its extender against the same put on the control.
fm_bench(ole_hosting_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/OleHostingBench.cpp LIBS platform)
