# A CheckBox's Value read by DISPID through its extender, as the engine reads the monitoring options.
fm_bench(uicontrols_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/UIControlsBench.cpp LIBS fmuictls_controls platform)
