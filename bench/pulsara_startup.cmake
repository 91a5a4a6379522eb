# The monitor's whole start-up (23 windows, their blocks and wires, the engine's steps with the lamp's blink)
# against the second it may take.
fm_bench(pulsara_startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/PulsaraStartupBench.cpp LIBS pulsara_app)
add_dependencies(pulsara_startup_bench pulsara_layouts Nestbay FmCore Wire FmDaq FmMathCtrl fmVI FmSystem FmUICtls
                 FmCommonDialogs OutsideCtls FlGrid VerixFile)
