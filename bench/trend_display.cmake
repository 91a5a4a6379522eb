# One trend point: the history shift and the monitor's four trend scopes drawn, against its 2 ms budget.
fm_bench(trend_display_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/TrendDisplayBench.cpp LIBS pulsara_app)
add_dependencies(trend_display_bench pulsara_layouts Nestbay FmCore Wire FmDaq FmMathCtrl fmVI FmSystem FmUICtls
                 FmCommonDialogs OutsideCtls FlGrid VerixFile)
