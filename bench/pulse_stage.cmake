# The pulse stage on one chunk, on the loaded windows and on recorded controls, against the budgets it is held to.
fm_bench(pulse_stage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PulseStageBench.cpp LIBS pulsara_app)
add_dependencies(pulse_stage_bench pulsara_layouts Nestbay FmCore Wire FmDaq FmMathCtrl fmVI FmSystem FmUICtls
                 FmCommonDialogs OutsideCtls FlGrid VerixFile)
