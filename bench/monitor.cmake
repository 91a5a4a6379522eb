# The whole monitoring chain on the phantom, per chunk, with the engine's displays and without, against a chunk's
# real time.
fm_bench(monitor_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MonitorBench.cpp LIBS pulsara_app)
add_dependencies(monitor_bench pulsara_layouts Nestbay FmCore Wire FmDaq FmMathCtrl fmVI FmSystem FmUICtls
                 FmCommonDialogs OutsideCtls FlGrid VerixFile)
