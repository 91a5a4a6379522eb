# One run of the pulse spectrum stage on the loaded windows, its displays drawn, against its share of the time
# between two runs.
fm_bench(pulse_spectrum_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PulseFftStageBench.cpp LIBS pulsara_app)
add_dependencies(pulse_spectrum_bench pulsara_layouts Nestbay FmCore Wire FmDaq FmMathCtrl fmVI FmSystem FmUICtls
                 FmCommonDialogs OutsideCtls FlGrid VerixFile)
