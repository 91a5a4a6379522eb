# The breath stage on one run, with "WS for BR" on and off, against the time between two runs.
fm_bench(breath_stage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/BreathStageBench.cpp LIBS pulsara_app)
add_dependencies(breath_stage_bench pulsara_layouts Nestbay FmCore Wire FmDaq FmMathCtrl fmVI FmSystem FmUICtls
                 FmCommonDialogs OutsideCtls FlGrid VerixFile)
